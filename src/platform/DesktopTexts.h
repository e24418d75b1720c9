#pragma once

#include <QString>

#include "platform/Desktop.h"

// The one table of the texts the user sees that differ from desktop to desktop:
// each says what is true here (which tool captures, who owns the global key, where
// the user can change things), so the X11 and Wayland variants sit side by side.
namespace Platform {

enum class DesktopFamily { x11, wlroots, gnome, kde, otherWayland };

// The family of the desktop this process runs on, looked up once (after the
// QGuiApplication exists, where there is one).
DesktopFamily desktopFamily();
// The family for a session: `wayland` whether the window system is Wayland, and
// XDG_CURRENT_DESKTOP's colon-separated names.
DesktopFamily desktopFamily(bool wayland, const QString& currentDesktop);

namespace DesktopTexts {

// The model setup view's promise that everything stays on this computer.
QString offlinePromise();

// The footer's hot-key line for the key's `status`; `shortcut` is the key as the user
// presses it (GlobalKey::shortcutText(), empty where the desktop has none bound).
QString hotkeyFooter(DesktopFamily family, GlobalKey::Status status, const QString& shortcut);
// The same line without what the key does, for the tray's tooltip.
QString hotkeyLine(GlobalKey::Status status, const QString& shortcut);
QString hotkeyFooter(GlobalKey::Status status, const QString& shortcut);

// The offer to add the hot key where the desktop owns global keys: before the binding
// exists, and once it is in place for this session only (its lasting line follows).
QString hotkeyOffer(DesktopFamily family, bool bound);
QString hotkeyOffer(bool bound);

// The Capture tab's note under its buttons: how the capture is made here.
QString captureNote(DesktopFamily family);
QString captureNote();

// The hot key found neither a selection nor clipboard text. `selectionReadable`:
// whether the selection of other applications can be read at all here.
QString hotkeyFallback(DesktopFamily family, bool selectionReadable);
QString hotkeyFallback(bool selectionReadable);

// A capture that produced no picture.
QString captureFailure(DesktopFamily family);
QString captureFailure();

// No capture tool here: what to install.
QString captureMissing(DesktopFamily family);
// KDE Plasma: KWin offers Spectacle no screenshots (it draws without OpenGL).
QString kwinTakesNoScreenshots();

// The desktop shows no tray: how to get one (empty where there is nothing to enable).
QString noTray(DesktopFamily family);

// The custom shortcut Brevio offers to add (GNOME): the store for custom shortcuts is
// missing; the combination is already the shortcut for `holder`; the shortcut running
// Brevio was made by the user, who removes it where it was made.
QString shortcutStoreMissing(DesktopFamily family);
QString shortcutTaken(DesktopFamily family, const QString& holder);
QString shortcutMadeByUser(DesktopFamily family);

}  // namespace DesktopTexts
}  // namespace Platform
