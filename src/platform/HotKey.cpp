#include "platform/HotKey.h"

namespace HotKey {

Status registerHotKey(Platform::GlobalKey& key, quint32 keySym, quint32 modifiers, std::function<void()> action) {
  return key.registerKey(keySym, modifiers, std::move(action));
}

QString shortcutText(Platform::GlobalKey& key) { return key.shortcutText(); }

QString text(Combination combination) {
  QString out;
  if (combination.modifiers & controlMask) out += QStringLiteral("Ctrl+");
  if (combination.modifiers & altMask) out += QStringLiteral("Alt+");
  if (combination.modifiers & shiftMask) out += QStringLiteral("Shift+");
  if (combination.modifiers & superMask) out += QStringLiteral("Super+");
  const quint32 k = combination.keySym;
  if (k >= 'a' && k <= 'z') return out + QChar(char16_t(k - 'a' + 'A'));
  if (k >= '0' && k <= '9') return out + QChar(char16_t(k));
  if (k >= 0xffbe && k <= 0xffc9) return out + QStringLiteral("F%1").arg(k - 0xffbe + 1);
  return out + QStringLiteral("0x%1").arg(k, 0, 16);
}

std::optional<Combination> fromQt(int key, int modifiers) {
  quint32 keySym = 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    keySym = quint32('a' + (key - Qt::Key_A));
  else if (key >= Qt::Key_0 && key <= Qt::Key_9)
    keySym = quint32('0' + (key - Qt::Key_0));
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    keySym = quint32(0xffbe + (key - Qt::Key_F1));
  else
    return std::nullopt;
  quint32 mods = 0;
  if (modifiers & Qt::ControlModifier) mods |= controlMask;
  if (modifiers & Qt::AltModifier) mods |= altMask;
  if (modifiers & Qt::MetaModifier) mods |= superMask;
  // Without one of these the key is typing (or F5 in every browser), not a shortcut.
  if (!mods) return std::nullopt;
  if (modifiers & Qt::ShiftModifier) mods |= shiftMask;
  return Combination{keySym, mods};
}

}  // namespace HotKey
