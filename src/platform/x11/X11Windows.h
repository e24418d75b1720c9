#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <optional>

// The X11 window list, read through a private connection of each call, so it is safe
// on any thread and independent of the toolkit's own connection.
namespace X11Windows {

struct Window {
  quint32 id = 0;
  QRect area;  // in root-window pixels, border excluded
};

// The frontmost window a user would call the active one: walks the window manager's
// stacking list from the top (without one, the root's children mapped to their client
// windows) and takes the first that is viewable and not hidden, not a dock, the desktop
// or a pop-up (dialogs and utility windows count), not owned by ownPid, not fully
// transparent, and larger than minSize × minSize logical pixels. None without a display
// or without such a window.
std::optional<Window> frontWindow(qint64 ownPid, int minSize = 120);

// The root window's area (the whole screen), empty without a display.
QRect rootArea();

// The bands along the root window's edges that docks (panels, bars) reserve with
// _NET_WM_STRUT_PARTIAL (or the older _NET_WM_STRUT), in root-window pixels: one for
// each edge a dock reserves. Empty without a display or without such docks.
QList<QRect> dockStruts();

// The running window manager's name for itself (_NET_WM_NAME of its check window:
// "Openbox", "i3", "IceWM 3.3.1 (Linux/x86_64)"); empty without one.
QString windowManagerName();

// Whether the window manager publishes the work area (_NET_WORKAREA); i3 does not.
bool publishesWorkArea();

}  // namespace X11Windows
