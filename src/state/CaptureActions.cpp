#include "sources/ScreenGrab.h"
#include "state/AppState.h"

void AppState::capture(ScreenGrab::Kind kind) {
  readSource(QStringLiteral("Capturing and reading text…"), ScreenGrab::label(kind),
             [kind](const CancelToken& cancel) { return ScreenGrab::captureText(kind, &cancel); });
}
