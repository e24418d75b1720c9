#include "platform/wayland/gnome/GnomeDesktop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include "platform/CaptureRun.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/CaptureTool.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/gnome/GnomeKeybinding.h"

// --- Hot key ----------------------------------------------------------------------

namespace {

// The portal's spelling of a key ("CTRL+ALT+s").
QString triggerFor(quint32 keySym, quint32 modifiers) {
  QString trigger;
  if (modifiers & HotKey::controlMask) trigger += QStringLiteral("CTRL+");
  if (modifiers & HotKey::altMask) trigger += QStringLiteral("ALT+");
  if (modifiers & HotKey::shiftMask) trigger += QStringLiteral("SHIFT+");
  return trigger + (keySym > 0x20 && keySym < 0x7f ? QString(QChar(char16_t(keySym))) : QString::number(keySym));
}

// A refusal sooner than this after asking came from no person (milliseconds), and how
// long to let the desktop settle before asking again.
constexpr qint64 fasterThanAPerson = 700;
constexpr int retryAfter = 3000;

// GNOME's portal describes keys as "Press <Control><Alt>s"; people write "Ctrl+Alt+S".
QString keysAsWritten(const QString& description) {
  QString keys = description;
  if (keys.startsWith(u"Press ")) keys = keys.mid(6);
  return keys.contains(u'<') ? GnomeKeybinding::readable(keys) : keys;
}

}  // namespace

GnomeGlobalKey::GnomeGlobalKey() = default;
GnomeGlobalKey::~GnomeGlobalKey() = default;

Platform::GlobalKey::Status GnomeGlobalKey::registerKey(quint32 keySym, quint32 modifiers,
                                                        std::function<void()> action) {
  if (!Portal::GlobalShortcut::isOffered()) return Status::desktopOwned;
  if (!portal) {
    portal = std::make_unique<Portal::GlobalShortcut>();
    portal->onChanged([this](const QString& keys) {
      portalTrigger = keysAsWritten(keys);
      if (changed) changed();
    });
  }
  const QString trigger = triggerFor(keySym, modifiers);
  QElapsedTimer asked;
  asked.start();
  std::optional<QString> bound =
      portal->bind(QStringLiteral("summarize"), QStringLiteral("Summarize the selection"), trigger, action);
  // Right after login GNOME's shortcut provider may still be starting (Brevio starts with
  // the session): the portal then answers "refused" at once, though no window was shown.
  // No person answers a window that fast, so such an answer is asked again once, a
  // moment later; a second one is the desktop's real word.
  if (bound && bound->isEmpty() && asked.elapsed() < fasterThanAPerson) {
    QEventLoop pause;
    QTimer::singleShot(retryAfter, &pause, &QEventLoop::quit);
    pause.exec();
    bound = portal->bind(QStringLiteral("summarize"), QStringLiteral("Summarize the selection"), trigger,
                         std::move(action));
  }
  if (!bound) return Status::desktopOwned;  // no answer: a custom shortcut can still run `brevio --hotkey`
  askedThroughPortal = true;
  portalTrigger = keysAsWritten(*bound);
  return portalTrigger.isEmpty() ? Status::declined : Status::registered;
}

QString GnomeGlobalKey::shortcutText() {
  if (!portalTrigger.isEmpty()) return portalTrigger;  // the portal describes it in words already
  if (const auto binding = GnomeKeybinding::find(); binding && !binding->binding.isEmpty())
    return GnomeKeybinding::readable(binding->binding);
  return {};  // none runs Brevio yet
}

bool GnomeGlobalKey::canBind() { return portalTrigger.isEmpty() && GnomeKeybinding::isOffered(); }

bool GnomeGlobalKey::isBound() { return GnomeKeybinding::find().has_value(); }

bool GnomeGlobalKey::isRemovable() {
  const auto binding = GnomeKeybinding::find();
  return binding && binding->ours;
}

Platform::Support GnomeGlobalKey::bind() {
  if (!canBind())
    return Platform::Support::no(Platform::DesktopTexts::shortcutStoreMissing(Platform::DesktopFamily::gnome));
  return GnomeKeybinding::add(GnomeKeybinding::hotkeyCommand());
}

Platform::Support GnomeGlobalKey::unbind() { return GnomeKeybinding::remove(); }

// --- Capture -----------------------------------------------------------------------

QString GnomeCapture::tool() {
  if (programOverride == u"portal") return {};
  if (!programOverride.isEmpty()) return programOverride;
  return QStandardPaths::findExecutable(QStringLiteral("gnome-screenshot"));
}

Platform::Support GnomeCapture::support(Platform::CaptureKind) {
  if (!tool().isEmpty() || Portal::version(QStringLiteral("org.freedesktop.portal.Screenshot")) > 0)
    return Platform::Support::yes();
  return Platform::Support::no(Platform::DesktopTexts::captureMissing(Platform::DesktopFamily::gnome));
}

std::optional<Platform::Capture::Target> GnomeCapture::target(Platform::CaptureKind kind) {
  if (kind == Platform::CaptureKind::area) return Target{};
  return Target{CaptureTool::desktopArea(), 0, {}};
}

void GnomeCapture::take(Platform::CaptureKind kind, const Target&, const QString& path, const CancelToken* cancel) {
  if (const QString program = tool(); !program.isEmpty()) {
    QStringList arguments;
    if (kind == Platform::CaptureKind::window) arguments << QStringLiteral("-w");
    if (kind == Platform::CaptureKind::area) arguments << QStringLiteral("-a");
    arguments << QStringLiteral("-f") << path;
    CaptureRun::run(
        program, arguments,
        {kind == Platform::CaptureKind::area ? CaptureRun::Wait::forUser : CaptureRun::Wait::bounded, cancel, nullptr});
    return;
  }
  // The portal captures the screen silently once allowed; a window or an area only
  // through its own dialog, where the user picks one.
  Portal::screenshot(kind != Platform::CaptureKind::screen, path);
}

QString GnomeCapture::failureMessage() {
  return Platform::DesktopTexts::captureFailure(Platform::DesktopFamily::gnome);
}

// --- Desktop -----------------------------------------------------------------------

QString GnomeDesktop::noTrayMessage() const { return Platform::DesktopTexts::noTray(Platform::DesktopFamily::gnome); }

Platform::FocuslessClipboard* GnomeDesktop::focuslessClipboard() {
  return WlClipboard::isInstalled() ? &clipboard : nullptr;
}
