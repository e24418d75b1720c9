#pragma once

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace StartAtLogin {

// Adds the check item "Start at login" to the tray menu. It shows whether the
// autostart entry is in effect each time the menu opens, and writes or removes
// the entry for this program when chosen; a failure shows as the tray's message.
QAction* addTo(QMenu& menu, QSystemTrayIcon* tray);

}  // namespace StartAtLogin
