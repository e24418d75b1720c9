#include "platform/wayland/wlroots/WlrootsDesktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include "core/AppError.h"
#include "platform/AtSpiText.h"
#include "platform/CaptureRun.h"
#include "platform/DesktopTexts.h"
#include "platform/wayland/DataControl.h"
#include "platform/wayland/wlroots/Sway.h"

namespace {

const QString combo = QStringLiteral("Ctrl+Alt+s");

bool installed(const char* tool) { return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(); }

// The program sway's `exec` runs: this one when its path needs no quoting, else by name.
QString hotkeyCommand() {
  static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9/._+-]+$)"));
  const QString self = QCoreApplication::applicationFilePath();
  const QString program = plain.match(self).hasMatch() ? self : QStringLiteral("brevio");
  return program + QStringLiteral(" --hotkey");
}

bool isOurs(const QString& action) { return action.startsWith(u"exec") && action.contains(u"--hotkey"); }

// Runs a tool to its end; false when it could not start or failed.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr, int timeoutMs = 5000) {
  QProcess tool;
  // slurp reads boxes to offer from a standard input that is not a terminal, till its end.
  tool.setStandardInputFile(QProcess::nullDevice());
  tool.setStandardErrorFile(QProcess::nullDevice());
  if (!output) tool.setStandardOutputFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForStarted(-1)) return false;
  if (!tool.waitForFinished(timeoutMs)) {
    tool.kill();
    tool.waitForFinished();
    return false;
  }
  if (output) *output = tool.readAllStandardOutput();
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString grimMessage() { return QStringLiteral("Capturing the screen needs grim: install the package grim."); }

}  // namespace

// --- Hot key -----------------------------------------------------------------

bool WlrootsGlobalKey::canBind() { return Sway::available(); }

QString WlrootsGlobalKey::shortcutText() { return isBound() ? QStringLiteral("Ctrl+Alt+S") : QString(); }

bool WlrootsGlobalKey::isBound() {
  if (boundHere) return true;
  if (!Sway::available()) return false;
  QString action;
  if (Sway::configBinds(Sway::config(), combo, &action)) return isOurs(action);
  // A binding we added earlier in this sway session, before Brevio restarted: the note
  // in the runtime folder names the sway it was made in, and sway itself says whether it
  // still has a binding of the key (it can be taken away: then ours goes back at once).
  if (!madeInThisSway()) return false;
  if (!Sway::command(QStringLiteral("unbindsym %1").arg(combo))) {
    QFile::remove(notePath());  // gone from sway: nothing of ours is bound
    return false;
  }
  boundHere = Sway::command(QStringLiteral("bindsym --no-warn %1 exec %2").arg(combo, hotkeyCommand()));
  return boundHere;
}

bool WlrootsGlobalKey::isRemovable() { return isBound() && boundHere; }

QString WlrootsGlobalKey::notePath() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/brevio-sway-binding");
}

bool WlrootsGlobalKey::madeInThisSway() {
  QFile note(notePath());
  return note.open(QIODevice::ReadOnly) && note.readAll() == qgetenv("SWAYSOCK");
}

Platform::Support WlrootsGlobalKey::bind() {
  if (!Sway::available()) return Platform::Support::no(QStringLiteral("sway does not answer."));
  QString action;
  if (Sway::configBinds(Sway::config(), combo, &action)) {
    if (isOurs(action)) return Platform::Support::yes();
    // Never replace what the user bound.
    return Platform::Support::no(QStringLiteral("Ctrl+Alt+S is already bound in sway's configuration: %1").arg(action));
  }
  QString error;
  if (!Sway::command(QStringLiteral("bindsym --no-warn %1 exec %2").arg(combo, hotkeyCommand()), &error))
    return Platform::Support::no(error);
  boundHere = true;
  QFile note(notePath());
  if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) note.write(qgetenv("SWAYSOCK"));
  return Platform::Support::yes();
}

Platform::Support WlrootsGlobalKey::unbind() {
  if (!boundHere) return Platform::Support::no(QStringLiteral("The binding is in sway's configuration file."));
  QString error;
  if (!Sway::command(QStringLiteral("unbindsym %1").arg(combo), &error)) return Platform::Support::no(error);
  boundHere = false;
  QFile::remove(notePath());
  return Platform::Support::yes();
}

QString WlrootsGlobalKey::lastingBinding() { return QStringLiteral("bindsym %1 exec brevio --hotkey").arg(combo); }

// --- Selection ------------------------------------------------------------------

// The accessibility bus, the primary selection and the virtual keyboard each read
// another program's selection; any one of them will do.
bool WlrootsSelection::canReadOtherApps() {
  return AtSpiText::busExists() || (Sway::available() && control()) || canPostCopyKey();
}

std::optional<Platform::Selection::Application> WlrootsSelection::focusedApplication() {
  const auto front = Sway::frontView(Sway::tree(), QCoreApplication::applicationPid());
  if (!front) return std::nullopt;
  return Application{front->appId, front->name};
}

void WlrootsSelection::watchPrimary() {
  if (watching || !Sway::available()) return;
  DataControl* dc = control();
  if (!dc) return;
  watching = true;
  QObject::connect(dc, &DataControl::changed, dc, [this](bool primary) {
    if (!primary) return;
    const auto focused = Sway::focusedView(Sway::tree());
    primaryOwner = focused ? std::optional<quint64>(focused->id) : std::nullopt;
  });
}

std::optional<QString> WlrootsSelection::frontPrimarySelection() {
  watchPrimary();
  DataControl* dc = control();
  if (!dc || !primaryOwner) return std::nullopt;
  const auto front = Sway::frontView(Sway::tree(), QCoreApplication::applicationPid());
  // Made in another window, ours or before we watched: not the user's pick here.
  if (!front || front->id != *primaryOwner) return std::nullopt;
  for (const char* mime : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"})
    if (dc->formats(true).contains(QLatin1String(mime))) return QString::fromUtf8(dc->read(true, QLatin1String(mime)));
  return std::nullopt;
}

bool WlrootsSelection::canPostCopyKey() {
  // While a window of ours has the keyboard, Control-C would copy from ourselves.
  if (Platform::guiApplication() && QGuiApplication::focusWindow()) return false;
  return installed("wtype");
}

bool WlrootsSelection::postCopyKey() {
  // wtype's virtual keyboard carries its own modifiers: the keys the user still holds on
  // the real keyboard do not join its Control-C.
  return runTool(QStringLiteral("wtype"), {QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-k"),
                                           QStringLiteral("c"), QStringLiteral("-m"), QStringLiteral("ctrl")});
}

// --- Capture -----------------------------------------------------------------------

Platform::Support WlrootsCapture::support(Platform::CaptureKind kind) {
  if (programOverride.isEmpty() && !installed("grim")) return Platform::Support::no(grimMessage());
  if (kind == Platform::CaptureKind::area && !installed("slurp"))
    return Platform::Support::no(QStringLiteral("Selecting an area needs slurp: install the package slurp."));
  if (kind == Platform::CaptureKind::window && !Sway::available())
    return Platform::Support::no(
        QStringLiteral("The front window is unknown: the compositor does not answer swaymsg."));
  return Platform::Support::yes();
}

std::optional<Platform::Capture::Target> WlrootsCapture::target(Platform::CaptureKind kind) {
  switch (kind) {
    case Platform::CaptureKind::window: {
      const auto front = Sway::frontView(Sway::tree(), QCoreApplication::applicationPid());
      if (!front || front->rect.isEmpty()) return std::nullopt;
      return Target{front->rect, front->id, {}};
    }
    case Platform::CaptureKind::screen: {
      // The screen the popover is on: a picture of every output would interleave their
      // lines in the recognised text.
      if (Sway::available())
        if (const auto output = Sway::focusedOutput(Sway::outputs())) return Target{output->rect, 0, output->name};
      QRect all;
      if (Platform::guiApplication())
        for (const QScreen* screen : QGuiApplication::screens()) all |= screen->geometry();
      return Target{all, 0, {}};
    }
    case Platform::CaptureKind::area:
      return Target{};
  }
  return std::nullopt;
}

std::optional<QRect> WlrootsCapture::pickArea(const CancelToken* cancel) {
  QByteArray picked;
  // Cancelled: slurp prints nothing.
  if (!CaptureRun::run(QStringLiteral("slurp"), {}, {CaptureRun::Wait::forUser, cancel, &picked})) return std::nullopt;
  static const QRegularExpression geometry(QStringLiteral(R"(^(-?\d+),(-?\d+) (\d+)x(\d+)$)"));
  const auto m = geometry.match(QString::fromUtf8(picked).trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QRect area(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  if (area.isEmpty()) return std::nullopt;
  return area;
}

void WlrootsCapture::take(Platform::CaptureKind kind, const Target& target, const QString& path,
                          const CancelToken* cancel) {
  const QString program = programOverride.isEmpty() ? QStringLiteral("grim") : programOverride;
  QStringList arguments;
  const QRect area = kind == Platform::CaptureKind::screen ? QRect() : target.area;
  // Nothing was picked: no picture.
  if (kind == Platform::CaptureKind::area && area.isEmpty()) return;
  if (kind == Platform::CaptureKind::screen && !target.output.isEmpty())
    arguments << QStringLiteral("-o") << target.output;
  if (!area.isEmpty())
    arguments << QStringLiteral("-g")
              << QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
  arguments << path;
  if (!QFileInfo::exists(program) && !installed("grim")) throw AppError(grimMessage());
  CaptureRun::run(program, arguments, {CaptureRun::Wait::bounded, cancel, nullptr});
}

QString WlrootsCapture::failureMessage() {
  return Platform::DesktopTexts::captureFailure(Platform::DesktopFamily::wlroots);
}

// --- Desktop -------------------------------------------------------------------------

WlrootsDesktop::WlrootsDesktop(Jobs& jobs, const QString& captureProgram)
    : WaylandDesktop(jobs), selectionReader([this] { return dataControl(); }), captureTool(captureProgram) {}

Platform::Selection& WlrootsDesktop::selection() {
  // From the first use on the main thread, so the first selection made afterwards counts.
  QGuiApplication* app = Platform::guiApplication();
  if (app && QThread::currentThread() == app->thread()) selectionReader.watchPrimary();
  return selectionReader;
}
