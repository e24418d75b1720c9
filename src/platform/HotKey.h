#pragma once

#include <QtGlobal>
#include <functional>

// One process-wide global key combination on X11, grabbed on the root window.
// `register` is a C++ keyword, so the operation is HotKey::registerHotKey.
namespace HotKey {

// X modifier bits (the core protocol's masks).
constexpr quint32 shiftMask = 1u << 0;
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 altMask = 1u << 3;  // Mod1
// The X keysym of the S key.
constexpr quint32 keySymS = 0x73;

// Stores `action`, replacing any earlier one, and grabs `keySym` with `modifiers`
// for every combination of the lock keys (CapsLock, NumLock). The action runs
// on the main thread once the key is released, never for auto-repeat. Returns
// false when the combination could not be grabbed (another client owns it, or
// there is no X11 display); callers may ignore it: the key then never fires.
// Main thread, after the QGuiApplication exists.
bool registerHotKey(quint32 keySym, quint32 modifiers, std::function<void()> action);

}  // namespace HotKey
