#include "platform/DesktopTexts.h"

#include <QGuiApplication>

namespace Platform {

DesktopFamily desktopFamily(bool wayland, const QString& currentDesktop) {
  if (!wayland) return DesktopFamily::x11;
  for (const QString& name : currentDesktop.toLower().split(u':', Qt::SkipEmptyParts)) {
    if (name == u"gnome" || name.startsWith(u"gnome-")) return DesktopFamily::gnome;
    if (name == u"kde") return DesktopFamily::kde;
    for (const char16_t* wlroots : {u"sway", u"wlroots", u"hyprland", u"river", u"wayfire", u"labwc", u"dwl"})
      if (name == QStringView(wlroots)) return DesktopFamily::wlroots;
  }
  return DesktopFamily::otherWayland;
}

DesktopFamily desktopFamily() {
  static const DesktopFamily family = [] {
    const QString platform = Platform::guiApplication() ? QGuiApplication::platformName() : QString();
    // Without a window system of our own (the command-line tool, offscreen views): the session's.
    const bool wayland = platform == u"xcb"                ? false
                         : platform.startsWith(u"wayland") ? true
                                                           : !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return desktopFamily(wayland, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
  }();
  return family;
}

namespace DesktopTexts {
namespace {

const QString footerTail = QStringLiteral("  \u00b7  captures selection or window");

}  // namespace

QString offlinePromise() {
  return QStringLiteral(
      "A small language model (about 1 GB) is downloaded once. After that, everything runs offline on this "
      "computer.");
}

QString hotkeyFooter(DesktopFamily family, GlobalKey::Status status, const QString& shortcut) {
  const QString key = shortcut.isEmpty() ? QStringLiteral("Ctrl+Alt+S") : shortcut;
  switch (status) {
    case GlobalKey::Status::registered:
      return QStringLiteral("Keyboard shortcut: ") + key + footerTail;
    case GlobalKey::Status::inUse:
      return QStringLiteral("Keyboard shortcut: ") + key + QStringLiteral(" is in use by another program");
    case GlobalKey::Status::unavailable:
      return QStringLiteral("Keyboard shortcut: not available on this desktop");
    case GlobalKey::Status::declined:
      // GNOME keeps no refusal: its window comes back at the next start.
      return QStringLiteral(
          "Keyboard shortcut: not allowed in the desktop\u2019s window; Brevio asks again when it next starts");
    case GlobalKey::Status::desktopOwned:
      if (!shortcut.isEmpty()) return QStringLiteral("Keyboard shortcut: ") + shortcut + footerTail;
      break;
  }
  // The desktop owns global keys and none runs `brevio --hotkey` yet: where to add one.
  switch (family) {
    case DesktopFamily::gnome:
      return QStringLiteral(
          "Keyboard shortcut: add \u201cbrevio --hotkey\u201d in Settings \u2192 Keyboard \u2192 Shortcuts");
    case DesktopFamily::kde:
      return QStringLiteral("Keyboard shortcut: set one for Brevio in System Settings \u2192 Shortcuts");
    case DesktopFamily::wlroots:
      return QStringLiteral("Keyboard shortcut: bind \u201cbrevio --hotkey\u201d in the compositor\u2019s config");
    case DesktopFamily::x11:
    case DesktopFamily::otherWayland:
      break;
  }
  return QStringLiteral("Keyboard shortcut: bind \u201cbrevio --hotkey\u201d in the desktop\u2019s keyboard settings");
}

QString hotkeyOffer(DesktopFamily family, bool bound) {
  if (!bound) return QStringLiteral("No key runs Brevio on this desktop yet.");
  if (family == DesktopFamily::wlroots)
    return QStringLiteral("Ctrl+Alt+S runs Brevio until you log out. To keep it, add this line to sway\u2019s config:");
  if (family == DesktopFamily::gnome)
    return QStringLiteral(
        "Ctrl+Alt+S runs Brevio: the custom shortcut \u201cBrevio\u201d in Settings \u2192 Keyboard.");
  return QStringLiteral("Ctrl+Alt+S runs Brevio until you log out. To keep it, add this line to your configuration:");
}

QString hotkeyOffer(bool bound) { return hotkeyOffer(desktopFamily(), bound); }

QString hotkeyFooter(GlobalKey::Status status, const QString& shortcut) {
  return hotkeyFooter(desktopFamily(), status, shortcut);
}

QString hotkeyLine(GlobalKey::Status status, const QString& shortcut) {
  QString line = hotkeyFooter(status, shortcut);
  if (line.endsWith(footerTail)) line.chop(footerTail.size());
  return line;
}

QString captureNote(DesktopFamily family) {
  const QString ocr = QStringLiteral("Text is read from the capture by text recognition, on this computer.");
  switch (family) {
    case DesktopFamily::x11:
      return ocr;
    case DesktopFamily::wlroots:
      return ocr + QStringLiteral(" Full Screen takes the screen this window is on.");
    case DesktopFamily::gnome:
      return ocr + QStringLiteral(" GNOME asks once whether Brevio may take screenshots.");
    case DesktopFamily::kde:
      return ocr;
    case DesktopFamily::otherWayland:
      break;
  }
  return ocr + QStringLiteral(" Capturing needs the desktop\u2019s screenshot portal.");
}

QString captureNote() { return captureNote(desktopFamily()); }

QString hotkeyFallback(DesktopFamily family, bool selectionReadable) {
  const QString first = QStringLiteral("Select some text first, or copy it to the clipboard.");
  if (selectionReadable) return first;
  if (family == DesktopFamily::x11)
    return first + QStringLiteral(" The X server lacks the XTest extension, so a selection cannot be copied.");
  return first + QStringLiteral(" Reading the selection needs the accessibility bus (at-spi2-core).");
}

QString hotkeyFallback(bool selectionReadable) { return hotkeyFallback(desktopFamily(), selectionReadable); }

QString captureFailure(DesktopFamily family) {
  switch (family) {
    case DesktopFamily::x11:
      return QStringLiteral("Capture failed. The capture tool (maim) produced no picture.");
    case DesktopFamily::wlroots:
      return QStringLiteral("Capture failed. grim produced no picture: the compositor must allow screen capture.");
    case DesktopFamily::gnome:
      return QStringLiteral("Capture failed. Allow Brevio to take screenshots when GNOME asks.");
    case DesktopFamily::kde:
      return QStringLiteral("Capture failed. Spectacle produced no picture.");
    case DesktopFamily::otherWayland:
      break;
  }
  return QStringLiteral("Capture failed. This desktop offers no way to take a screenshot.");
}

QString captureFailure() { return captureFailure(desktopFamily()); }

QString captureMissing(DesktopFamily family) {
  switch (family) {
    case DesktopFamily::gnome:
      return QStringLiteral("Screen capture needs gnome-screenshot or the desktop portal: install gnome-screenshot.");
    case DesktopFamily::kde:
      return QStringLiteral("Screen capture on KDE Plasma needs Spectacle: install kde-spectacle.");
    case DesktopFamily::x11:
    case DesktopFamily::wlroots:
    case DesktopFamily::otherWayland:
      break;
  }
  return QStringLiteral("Screen capture is not available on this desktop.");
}

QString kwinTakesNoScreenshots() {
  return QStringLiteral(
      "Screen capture is not available: KWin takes screenshots only when it draws with OpenGL, and here it draws "
      "without.");
}

QString noTray(DesktopFamily family) {
  if (family != DesktopFamily::gnome) return {};
  return QStringLiteral(
      "GNOME shows no tray icons without an extension. Install gnome-shell-extension-appindicator, turn on "
      "\u201cAppIndicator and KStatusNotifierItem Support\u201d in Extensions, then log out and in again. Until "
      "then, starting Brevio from the menu brings this window back.");
}

QString shortcutStoreMissing(DesktopFamily) {
  return QStringLiteral(
      "Custom shortcuts cannot be added here: install gnome-settings-daemon and dconf-gsettings-backend.");
}

QString shortcutTaken(DesktopFamily, const QString& holder) {
  return QStringLiteral(
             "Ctrl+Alt+S is already the shortcut for \u201c%1\u201d. Choose another key for Brevio in Settings "
             "\u2192 Keyboard \u2192 Keyboard Shortcuts \u2192 Custom Shortcuts, with the command brevio --hotkey.")
      .arg(holder);
}

QString shortcutMadeByUser(DesktopFamily) {
  return QStringLiteral(
      "This shortcut was made in Settings \u2192 Keyboard \u2192 Keyboard Shortcuts; remove it there.");
}

}  // namespace DesktopTexts
}  // namespace Platform
