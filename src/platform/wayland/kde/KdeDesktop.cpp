#include "platform/wayland/kde/KdeDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeySequence>
#include <QStandardPaths>

#include "core/AppError.h"
#include "platform/CaptureRun.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/CaptureTool.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/kde/KGlobalAccel.h"

// --- Hot key ----------------------------------------------------------------------

namespace {

// Qt's key code for an X keysym with X modifier bits (letters and digits suffice here).
int qtKey(quint32 keySym, quint32 modifiers) {
  int key = keySym >= 'a' && keySym <= 'z' ? int(keySym - 'a' + Qt::Key_A) : int(keySym);
  if (modifiers & HotKey::controlMask) key |= Qt::CTRL;
  if (modifiers & HotKey::altMask) key |= Qt::ALT;
  if (modifiers & HotKey::shiftMask) key |= Qt::SHIFT;
  return key;
}

QString portalTriggerFor(quint32 keySym, quint32 modifiers) {
  QString trigger;
  if (modifiers & HotKey::controlMask) trigger += QStringLiteral("CTRL+");
  if (modifiers & HotKey::altMask) trigger += QStringLiteral("ALT+");
  if (modifiers & HotKey::shiftMask) trigger += QStringLiteral("SHIFT+");
  return trigger + QString(QChar(char16_t(keySym)));
}

}  // namespace

KdeGlobalKey::KdeGlobalKey() = default;
KdeGlobalKey::~KdeGlobalKey() = default;

Platform::GlobalKey::Status KdeGlobalKey::registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) {
  bound.clear();
  // Plasma 6's portal answers at once, without a window, and files the shortcut under
  // Brevio's name in System Settings; Plasma 5.27's binds nothing, and where it does not
  // answer soon kglobalaccel is asked instead.
  if (Portal::GlobalShortcut::isOffered()) {
    if (!portal) {
      // On presses, as kglobalaccel's own path below: Plasma's daemon tells an invoked
      // shortcut (System Settings, its D-Bus call) only as a press.
      portal = std::make_unique<Portal::GlobalShortcut>(Portal::GlobalShortcut::RunsOn::press);
      // Plasma describes no keys in its signal: the daemon holds them.
      portal->onChanged([this](const QString&) {
        const std::optional<int> held =
            KGlobalAccel::heldKey(QStringLiteral(BREVIO_APP_ID), QStringLiteral("summarize"));
        if (!held) return;
        bound = *held ? QKeySequence(*held).toString(QKeySequence::PortableText) : QString();
        if (changed) changed();
      });
    }
    const std::optional<QString> trigger =
        portal->bind(QStringLiteral("summarize"), QStringLiteral("Summarize the selection"),
                     portalTriggerFor(keySym, modifiers), action, 5000);
    // Plasma lists the shortcut whether or not it could give it keys (another program
    // may hold them): its daemon, which files it under the application's id, says.
    if (trigger && !trigger->isEmpty()) {
      const std::optional<int> held = KGlobalAccel::heldKey(QStringLiteral(BREVIO_APP_ID), QStringLiteral("summarize"));
      if (!held) {
        bound = *trigger;  // no daemon to ask: the portal's word
        return Status::registered;
      }
      if (*held != 0) {
        bound = QKeySequence(*held).toString(QKeySequence::PortableText);
        return Status::registered;
      }
    }
  }
  if (KGlobalAccel::isOffered()) {
    if (!daemon) daemon = std::make_unique<KGlobalAccel>();
    if (const std::optional<int> key = daemon->registerShortcut(qtKey(keySym, modifiers), std::move(action))) {
      if (*key == 0) return Status::inUse;
      bound = QKeySequence(*key).toString(QKeySequence::PortableText);
      return Status::registered;
    }
  }
  // System Settings → Shortcuts can still run `brevio --hotkey`.
  return Status::desktopOwned;
}

QString KdeGlobalKey::shortcutText() { return bound; }

// --- Capture -----------------------------------------------------------------------

QString KdeCapture::tool() {
  if (!programOverride.isEmpty()) return programOverride;
  return QStandardPaths::findExecutable(QStringLiteral("spectacle"));
}

namespace {

// Spectacle takes its pictures through KWin's screenshot interface, which KWin
// offers only when it composites with OpenGL (not with its software renderer,
// as without a GPU device): without it Spectacle writes nothing.
bool kwinTakesScreenshots() {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
      QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  return reply.type() == QDBusMessage::ReplyMessage &&
         reply.arguments().value(0).toString().contains(u"org.kde.KWin.ScreenShot2");
}

}  // namespace

Platform::Support KdeCapture::support(Platform::CaptureKind) {
  if (tool().isEmpty())
    return Platform::Support::no(Platform::DesktopTexts::captureMissing(Platform::DesktopFamily::kde));
  // A stand-in program for the tests needs no KWin.
  if (!programOverride.isEmpty()) return Platform::Support::yes();
  if (!kwinTakesScreenshots()) return Platform::Support::no(Platform::DesktopTexts::kwinTakesNoScreenshots());
  return Platform::Support::yes();
}

std::optional<Platform::Capture::Target> KdeCapture::target(Platform::CaptureKind kind) {
  if (kind == Platform::CaptureKind::area) return Target{};
  return Target{CaptureTool::desktopArea(), 0, {}};
}

void KdeCapture::take(Platform::CaptureKind kind, const Target&, const QString& path, const CancelToken* cancel) {
  const QString program = tool();
  if (program.isEmpty()) throw AppError(Platform::DesktopTexts::captureMissing(Platform::DesktopFamily::kde));
  // -b: no window of its own; -n: no notification afterwards.
  QStringList arguments{QStringLiteral("-b"), QStringLiteral("-n")};
  switch (kind) {
    case Platform::CaptureKind::window:
      arguments << QStringLiteral("-a");
      break;
    case Platform::CaptureKind::screen:
      arguments << QStringLiteral("-f");
      break;
    case Platform::CaptureKind::area:
      arguments << QStringLiteral("-r");
      break;
  }
  arguments << QStringLiteral("-o") << path;
  CaptureRun::run(
      program, arguments,
      {kind == Platform::CaptureKind::area ? CaptureRun::Wait::forUser : CaptureRun::Wait::bounded, cancel, nullptr});
}

QString KdeCapture::failureMessage() { return Platform::DesktopTexts::captureFailure(Platform::DesktopFamily::kde); }
