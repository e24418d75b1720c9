#include <thread>

#include "sources/ScreenGrab.h"
#include "state/AppError.h"
#include "state/AppState.h"

void AppState::capture(ScreenGrab::Kind kind) {
  beginSourceAction(QStringLiteral("Capturing and reading text…"));
  std::thread([this, kind] {
    QString text;
    QString failure;
    bool succeeded = false;
    try {
      text = ScreenGrab::captureText(kind);
      succeeded = true;
    } catch (const AppError& error) {
      failure = error.message;
    } catch (const std::exception& error) {
      failure = QString::fromLocal8Bit(error.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, kind, succeeded, text, failure] {
          if (succeeded)
            setSource(text, ScreenGrab::label(kind));
          else
            failSourceAction(failure);
        },
        Qt::QueuedConnection);
  }).detach();
}
