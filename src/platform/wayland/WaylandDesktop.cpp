#include "platform/wayland/WaylandDesktop.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "core/AppError.h"
#include "platform/AtSpiText.h"

Platform::GlobalKey::Status WaylandGlobalKey::registerKey(quint32, quint32, std::function<void()>) {
  return Status::desktopOwned;
}

bool WaylandSelection::isTrusted() { return AtSpiText::busExists(); }

Platform::Support WaylandCapture::support(Platform::CaptureKind) {
  return Platform::Support::no(QStringLiteral("Screen capture is not available on this desktop."));
}

void WaylandCapture::take(Platform::CaptureKind, const Target&, const QString&) { throw AppError(failureMessage()); }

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

WaylandDesktop::WaylandDesktop() = default;
WaylandDesktop::~WaylandDesktop() = default;

Platform::Dismissal& WaylandDesktop::dismissal() {
  if (!activation) activation = std::make_unique<WaylandDismissal>();
  return *activation;
}
