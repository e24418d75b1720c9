#pragma once

#include <QString>
#include <optional>

// Key bindings the user made in the window manager's own configuration for
// `brevio --hotkey` (IceWM's keys file, openbox's rc.xml, i3's config): such a binding
// is the hot key, whoever else holds Ctrl+Alt+S. Any thread.
namespace DesktopBindings {

// The key bound to a command running `brevio --hotkey` in each file's text, written
// as people write keys ("Ctrl+Alt+B"); none where the text binds none.
std::optional<QString> fromIceWmKeys(const QString& text);
std::optional<QString> fromOpenboxRc(const QString& text);
std::optional<QString> fromI3Config(const QString& text);

// The binding in the configuration of the window manager running, named as it names
// itself (_NET_WM_NAME: "IceWM 3.3.1 (Linux/x86_64)", "Openbox", "i3"); none without one.
std::optional<QString> find(const QString& windowManager);

}  // namespace DesktopBindings
