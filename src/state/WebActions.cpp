#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <thread>

#include "sources/HTMLText.h"
#include "state/AppError.h"
#include "state/AppState.h"

void AppState::fetchURL() {
  beginSourceAction(QStringLiteral("Fetching page…"));
  const QString typed = urlString_;
  // The outcome is applied on the main thread, where the application object
  // lives; a state object gone by then gets nothing.
  const QPointer<AppState> self(this);
  std::thread([self, typed] {
    auto apply = [self](auto write) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, write = std::move(write)] {
            if (self) write(*self);
          },
          Qt::QueuedConnection);
    };
    try {
      const QString text = HTMLText::fetch(typed);
      apply([text, typed](AppState& state) { state.setSource(text, typed); });
    } catch (const AppError& error) {
      const QString message = error.message;
      apply([message](AppState& state) { state.failSourceAction(message); });
    } catch (const std::exception& error) {
      const QString message = QString::fromLocal8Bit(error.what());
      apply([message](AppState& state) { state.failSourceAction(message); });
    }
  }).detach();
}
