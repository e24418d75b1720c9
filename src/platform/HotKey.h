#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "platform/Desktop.h"

// One process-wide global key combination, through the desktop's own way to one.
// `register` is a C++ keyword, so the operation is HotKey::registerHotKey.
namespace HotKey {

// Modifier bits in X's spelling (the core protocol's masks).
constexpr quint32 shiftMask = 1u << 0;
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 altMask = 1u << 3;  // Mod1
// The X keysym of the S key.
constexpr quint32 keySymS = 0x73;

using Status = Platform::GlobalKey::Status;

// Stores `action`, replacing any earlier one, and takes `keySym` with `modifiers`
// (on X11 for every combination of the lock keys). The action runs on the main
// thread once the key is released, never for auto-repeat. Answers whether the key
// is ours now, held by another program, owned by the desktop (whose shortcut runs
// `brevio --hotkey`), or not to be had. Main thread, after the QGuiApplication exists.
Status registerHotKey(quint32 keySym, quint32 modifiers, std::function<void()> action);

// The key as the user presses it here ("Ctrl+Alt+S", or the desktop's own binding).
QString shortcutText();

}  // namespace HotKey
