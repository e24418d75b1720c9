#include "platform/HotKey.h"

namespace HotKey {

Status registerHotKey(quint32 keySym, quint32 modifiers, std::function<void()> action) {
  return Platform::Desktop::current().globalKey().registerKey(keySym, modifiers, std::move(action));
}

QString shortcutText() { return Platform::Desktop::current().globalKey().shortcutText(); }

}  // namespace HotKey
