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

void AppState::bindHotkey() { changeHotkeyBinding(true); }

void AppState::unbindHotkey() { changeHotkeyBinding(false); }

void AppState::changeHotkeyBinding(bool bind) {
  if (!canBindHotkey()) return;
  setErrorMessage(QString());
  const Platform::Support done = bind ? key().bind() : key().unbind();
  if (!done.available) {
    setErrorMessage(done.message);
    return;
  }
  hotkeyBound_ = bind;
  lastingHotkeyBinding_ = bind ? key().lastingBinding() : QString();
  Q_EMIT hotkeyBindingChanged();
  setHotKey(hotKeyStatus(), key().shortcutText());
}

QString AppState::hotkeyOfferText() { return Platform::DesktopTexts::hotkeyOffer(hotkeyBound()); }
