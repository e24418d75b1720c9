#include "platform/Desktop.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "state/AppState.h"

namespace {

Platform::GlobalKey& key(Platform::Desktop& desktop) { return desktop.globalKey(); }

}  // namespace

bool AppState::canBindHotkey() {
  if (!canBindHotkey_) canBindHotkey_ = key(desktop_).canBind();
  return *canBindHotkey_;
}

bool AppState::hotkeyBound() {
  if (!canBindHotkey()) return false;
  if (!hotkeyBound_) hotkeyBound_ = key(desktop_).isBound();
  return *hotkeyBound_;
}

void AppState::bindHotkey() { changeHotkeyBinding(true); }

void AppState::unbindHotkey() { changeHotkeyBinding(false); }

void AppState::changeHotkeyBinding(bool bind) {
  if (!canBindHotkey()) return;
  setErrorMessage(QString());
  const Platform::Support done = bind ? key(desktop_).bind() : key(desktop_).unbind();
  if (!done.available) {
    setErrorMessage(done.message);
    return;
  }
  hotkeyBound_ = bind;
  hotkeyRemovable_ = bind;
  Q_EMIT hotkeyBindingChanged();
  setHotKey(hotKeyStatus(), key(desktop_).shortcutText());
}

QString AppState::hotkeyOfferText() { return Platform::DesktopTexts::hotkeyOffer(hotkeyBound()); }

bool AppState::hotkeyRemovable() {
  if (!hotkeyBound()) return false;
  if (!hotkeyRemovable_) hotkeyRemovable_ = key(desktop_).isRemovable();
  return *hotkeyRemovable_;
}

QString AppState::lastingHotkeyBinding() { return hotkeyRemovable() ? key(desktop_).lastingBinding() : QString(); }

bool AppState::canRecordHotkey() { return key(desktop_).canRecord(); }

void AppState::recordHotkey(int qtKey, int qtModifiers) {
  if (!canRecordHotkey() || !hotkeyRecorder_) return;
  const std::optional<HotKey::Combination> combination = HotKey::fromQt(qtKey, qtModifiers);
  if (!combination) {
    setErrorMessage(QStringLiteral("Press a letter, a digit or F1\u2013F12 together with Ctrl, Alt or Super."));
    return;
  }
  setErrorMessage(QString());
  if (const QString refused = hotkeyRecorder_(combination->keySym, combination->modifiers); !refused.isEmpty())
    setErrorMessage(refused);
}
