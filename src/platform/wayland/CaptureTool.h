#pragma once

#include <QRect>
#include <QString>

// What the GNOME and KDE captures share: the area a capture of the front window or the
// screen may cover.
namespace CaptureTool {

// The whole desktop in screen pixels; empty without a window system of our own. The
// compositor does not say where the front window is, so a window capture may cover any
// of it: our own windows step aside for it.
QRect desktopArea();

}  // namespace CaptureTool
