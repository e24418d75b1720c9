#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// What the GNOME and KDE captures share: running a desktop's capture program, and the
// area a capture of the front window or the screen may cover.
namespace CaptureTool {

// Runs `program` with `arguments` to its end. A program that waits for the user (an
// area selection) has all the time it needs; any other is stopped after 30 seconds (gnome-screenshot waits on an error
// dialog of its own when it finds no window).
// Throws AppError when it cannot be started.
void run(const QString& program, const QStringList& arguments, bool waitsForUser);

// The whole desktop in screen pixels; empty without a window system of our own. The
// compositor does not say where the front window is, so a window capture may cover any
// of it: our own windows step aside for it.
QRect desktopArea();

}  // namespace CaptureTool
