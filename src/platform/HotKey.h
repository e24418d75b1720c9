#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "platform/Desktop.h"

// One process-wide global key combination, through the desktop's own way to one (`key`).
// `register` is a C++ keyword, so the operation is HotKey::registerHotKey.
namespace HotKey {

// Modifier bits in X's spelling (the core protocol's masks).
constexpr quint32 shiftMask = 1u << 0;
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 altMask = 1u << 3;    // Mod1
constexpr quint32 superMask = 1u << 6;  // Mod4
// The X keysym of the S key.
constexpr quint32 keySymS = 0x73;

using Status = Platform::GlobalKey::Status;

// Stores `action`, replacing any earlier one, and takes `keySym` with `modifiers`
// (on X11 for every combination of the lock keys). The action runs on the main
// thread once the key is released, never for auto-repeat. Answers whether the key
// is ours now, held by another program, owned by the desktop (whose shortcut runs
// `brevio --hotkey`), or not to be had. Main thread, after the QGuiApplication exists.
Status registerHotKey(Platform::GlobalKey& key, quint32 keySym, quint32 modifiers, std::function<void()> action);

// The key as the user presses it here ("Ctrl+Alt+S", or the desktop's own binding).
QString shortcutText(Platform::GlobalKey& key);

// A combination the user records: an X keysym and X modifier bits.
struct Combination {
  quint32 keySym = keySymS;
  quint32 modifiers = controlMask | altMask;
  bool operator==(const Combination&) const = default;
};

// How people write it: "Ctrl+Alt+S", "Super+F5".
QString text(Combination combination);

// A key Qt reports (Qt::Key and Qt::KeyboardModifiers) as a combination that can be a
// global key: a letter, a digit or F1–F12 with Ctrl, Alt or Super (Shift may join them).
// None for anything else (a modifier alone, Shift with a letter, which types text).
std::optional<Combination> fromQt(int key, int modifiers);

}  // namespace HotKey
