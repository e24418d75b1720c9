#include <QMetaObject>
#include <memory>
#include <optional>
#include <thread>

#include "core/Text.h"
#include "platform/Clipboard.h"
#include "platform/DesktopTexts.h"
#include "sources/ScreenGrab.h"
#include "sources/SelectionGrabber.h"
#include "state/AppState.h"
#include "state/HotkeyFlow.h"
#include "summarize/Brevio.h"

bool HotkeyFlow::isRunning(const AppState& state) { return state.hotkeyRunning_; }

void HotkeyFlow::run(AppState& state, std::function<void()> done) {
  // Two flows would share the clipboard that the copy fallback saves and restores.
  if (state.hotkeyRunning_) return;
  state.hotkeyRunning_ = true;
  state.cancelSourceRead();  // an area pick left waiting ends with the new request
  state.prepareModel();      // loads while the text is fetched
  AppState* s = &state;
  auto finish = [s, done = std::move(done)] {
    s->hotkeyRunning_ = false;
    if (done) done();
  };
  auto clipboardFallback = [s] {
    s->setTab(AppState::Tab::clipboard);
    const std::optional<QString> text = Clipboard::readText();
    if (text && !Text::trimmed(*text).isEmpty()) {
      s->setSource(*text, QStringLiteral("Clipboard"));
      return;
    }
    s->setErrorMessage(Platform::DesktopTexts::hotkeyFallback(SelectionGrabber::isTrusted()));
  };

  s->setErrorMessage(QString());
  SelectionGrabber::grab([s, finish, clipboardFallback](std::optional<QString> selected) {
    if (selected) {
      s->setTab(AppState::Tab::clipboard);
      s->setSource(*selected, QStringLiteral("Selected text"));
      finish();
      return;
    }
    if (!ScreenGrab::isAvailable(ScreenGrab::Kind::window)) {
      clipboardFallback();
      finish();
      return;
    }
    s->setTab(AppState::Tab::capture);
    s->setIsWorking(true);
    s->setStatus(QStringLiteral("Capturing and reading text…"));
    std::thread([s, finish, clipboardFallback] {
      std::optional<QString> captured;
      try {
        captured = ScreenGrab::captureText(ScreenGrab::Kind::window);
      } catch (...) {
        // A failed capture counts as no text; its message is not shown.
      }
      QMetaObject::invokeMethod(
          s,
          [s, finish, clipboardFallback, captured] {
            if (captured && !Brevio::normalize(*captured).isEmpty()) {
              s->setSource(*captured, ScreenGrab::label(ScreenGrab::Kind::window));
            } else {
              s->setIsWorking(false);
              s->setStatus(QString(u""_qs));
              clipboardFallback();
            }
            finish();
          },
          Qt::QueuedConnection);
    }).detach();
  });
}

void AppState::handleHotkey() { HotkeyFlow::run(*this, {}); }
