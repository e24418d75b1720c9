#include "platform/Desktop.h"
#include "platform/DesktopTexts.h"
#include "state/AppState.h"

namespace {

Platform::GlobalKey& key() { return Platform::Desktop::current().globalKey(); }

}  // namespace

bool AppState::canBindHotkey() {
  if (!canBindHotkey_) canBindHotkey_ = key().canBind();
  return *canBindHotkey_;
}

bool AppState::hotkeyBound() {
  if (!canBindHotkey()) return false;
  if (!hotkeyBound_) hotkeyBound_ = key().isBound();
  return *hotkeyBound_;
}

void AppState::bindHotkey() {
  if (!canBindHotkey()) return;
  setErrorMessage(QString());
  const Platform::Support done = key().bind();
  if (!done.available) {
    setErrorMessage(done.message);
    return;
  }
  hotkeyBound_ = true;
  lastingHotkeyBinding_ = key().lastingBinding();
  Q_EMIT hotkeyBindingChanged();
  setHotKey(hotKeyStatus(), key().shortcutText());
}

void AppState::unbindHotkey() {
  if (!canBindHotkey()) return;
  setErrorMessage(QString());
  const Platform::Support done = key().unbind();
  if (!done.available) {
    setErrorMessage(done.message);
    return;
  }
  hotkeyBound_ = false;
  lastingHotkeyBinding_.clear();
  Q_EMIT hotkeyBindingChanged();
  setHotKey(hotKeyStatus(), key().shortcutText());
}

QString AppState::hotkeyOfferText() { return Platform::DesktopTexts::hotkeyOffer(hotkeyBound()); }
