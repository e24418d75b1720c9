#pragma once

#include <QString>

// Starting at login through the desktop's XDG autostart folder: one entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop, that runs the program.
namespace Autostart {

QString entryPath();

// Whether the entry exists and the session would run it: an entry the user
// switched off in the desktop's settings (Hidden, X-GNOME-Autostart-enabled)
// does not count.
bool isEnabled();

// Writes an entry that runs `program` (an absolute path), or removes the entry.
// Throws AppError when the folder or the file cannot be written or removed.
void setEnabled(bool enabled, const QString& program);

// `program` as the Exec key's value: quoted and escaped so that a launcher runs
// exactly that file, whatever characters its path holds.
QString execValue(const QString& program);

}  // namespace Autostart
