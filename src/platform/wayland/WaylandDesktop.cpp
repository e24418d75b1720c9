#include "platform/wayland/WaylandDesktop.h"

#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "core/AppError.h"
#include "platform/AtSpiText.h"
#include "platform/wayland/DataControl.h"

Platform::GlobalKey::Status WaylandGlobalKey::registerKey(quint32, quint32, std::function<void()>) {
  return Status::desktopOwned;
}

bool WaylandSelection::canReadOtherApps() { return AtSpiText::busExists(); }

Platform::Support WaylandCapture::support(Platform::CaptureKind) {
  return Platform::Support::no(QStringLiteral("Screen capture is not available on this desktop."));
}

void WaylandCapture::take(Platform::CaptureKind, const Target&, const QString&, const CancelToken*) { throw AppError(failureMessage()); }

QString WaylandCapture::failureMessage() { return support(Platform::CaptureKind::screen).message; }

WaylandDismissal::WaylandDismissal(QObject* parent) : Platform::Dismissal(parent) {
  QGuiApplication* app = Platform::guiApplication();
  if (!app) return;
  connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
    if (focused) return;
    // Focus may pass from one window of ours to another through a moment of none.
    QTimer::singleShot(0, this, [this] {
      if (!QGuiApplication::focusWindow()) Q_EMIT activationLost();
    });
  });
}

// Qt's clipboard works while a window of ours has keyboard focus; without focus it
// reads nothing and its writes are dropped.
bool WaylandClipboard::isNeeded() { return !QGuiApplication::focusWindow(); }

Clipboard::Snapshot WaylandClipboard::readItems(bool primary) { return control.read(primary); }

std::optional<QString> WaylandClipboard::readText(bool primary) {
  const QStringList offered = control.formats(primary);
  for (const char* mime : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"}) {
    if (!offered.contains(QLatin1String(mime))) continue;
    return QString::fromUtf8(control.read(primary, QLatin1String(mime)));
  }
  return std::nullopt;
}

void WaylandClipboard::writeItems(const Clipboard::Snapshot& snapshot) { control.write(snapshot); }

quint64 WaylandClipboard::revision() { return control.revision(false); }

WaylandDesktop::WaylandDesktop(Jobs& jobs) : jobs(jobs) {}
WaylandDesktop::~WaylandDesktop() = default;

Platform::Dismissal& WaylandDesktop::dismissal() {
  if (!activation) activation = std::make_unique<WaylandDismissal>();
  return *activation;
}

DataControl* WaylandDesktop::dataControl() {
  QGuiApplication* app = Platform::guiApplication();
  if (!connected && app && QThread::currentThread() == app->thread()) {
    connected = true;
    control = DataControl::connect(jobs);
    // Gone with the application's event loop.
    if (control)
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] {
        clipboard.reset();
        control.reset();
      });
  }
  return control.get();
}

Platform::FocuslessClipboard* WaylandDesktop::focuslessClipboard() {
  if (!clipboard)
    if (DataControl* dc = dataControl()) clipboard = std::make_unique<WaylandClipboard>(*dc);
  return clipboard.get();
}
