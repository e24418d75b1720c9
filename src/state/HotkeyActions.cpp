#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "core/Text.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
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
  // Every step after this one runs later, from the event loop: a state object gone
  // by then ends the flow there.
  const QPointer<AppState> s(&state);
  auto finish = [s, done = std::move(done)] {
    if (!s) return;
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
    s->setErrorMessage(Platform::DesktopTexts::hotkeyFallback(s->selectionGrabber().canReadOtherApps()));
  };

  state.setErrorMessage(QString());
  state.selectionGrabber().grab([s, finish, clipboardFallback](std::optional<QString> selected) {
    if (!s) return;
    if (selected) {
      s->setTab(AppState::Tab::clipboard);
      s->setSource(*selected, QStringLiteral("Selected text"));
      finish();
      return;
    }
    Platform::Capture& capture = s->desktop().capture();
    if (!ScreenGrab::isAvailable(capture, ScreenGrab::Kind::window)) {
      clipboardFallback();
      finish();
      return;
    }
    s->setTab(AppState::Tab::capture);
    s->setIsWorking(true);
    s->setStatus(QStringLiteral("Capturing and reading text…"));
    const auto token = std::make_shared<CancelToken>();
    s->jobs_.start(token, [s, &capture, token, finish, clipboardFallback] {
      std::optional<QString> captured;
      try {
        captured = ScreenGrab::captureText(capture, ScreenGrab::Kind::window, token);
      } catch (...) {
        // A failed capture counts as no text; its message is not shown.
      }
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [s, token, finish, clipboardFallback, captured] {
            if (!s || token->isCancelled()) return;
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
    });
  });
}
