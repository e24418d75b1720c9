#pragma once

#include <QString>
#include <optional>

#include "platform/Desktop.h"

// GNOME's custom keyboard shortcuts (Settings → Keyboard → Custom Shortcuts), kept by
// gnome-settings-daemon's media-keys plugin in GSettings: a list of paths, each naming
// a shortcut with a name, a command and a binding. Brevio adds one of its own that runs
// `brevio --hotkey`, only with the user's consent, and never alters another entry.
namespace GnomeKeybinding {

// GTK's spelling of Control-Alt-S.
inline const QString accelerator = QStringLiteral("<Control><Alt>s");

// Whether custom shortcuts can be added here: the media-keys schema is installed and
// GSettings writes to a lasting store (dconf), not to memory.
bool isOffered();

struct Binding {
  QString path;       // the entry's GSettings path
  QString binding;    // its accelerator, "<Control><Alt>s"
  bool ours = false;  // added by Brevio (so Brevio may remove it)
};

// The custom shortcut that runs `brevio --hotkey` (this executable with --hotkey), the
// user's own or ours; none when there is none.
std::optional<Binding> find();

// The name of the shortcut that already uses `accel` (a custom one, or one of the
// desktop's own); none when it is free.
std::optional<QString> holderOf(const QString& accel);

// Adds Control-Alt-S running `command`, unless the combination is taken or a shortcut
// running Brevio exists already.
Platform::Support add(const QString& command);

// Removes the shortcut Brevio added. One the user made stays.
Platform::Support remove();

// The command for this executable: `brevio --hotkey` when `brevio` on the PATH is this
// program, else its full path (quoted for the shell) with --hotkey.
QString hotkeyCommand();

// "Ctrl+Alt+S" for "<Control><Alt>s"; the accelerator as it stands when it cannot be read.
QString readable(const QString& accel);

// Whether two accelerators name the same keys ("<Primary><Alt>S" and "<Alt><Control>s").
bool sameKeys(const QString& a, const QString& b);

}  // namespace GnomeKeybinding
