#include "sources/OCR.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"

void AppState::capture(ScreenGrab::Kind kind) {
  readSource(QStringLiteral("Capturing and reading text…"), ScreenGrab::label(kind),
             [this, kind](const CancelToken& cancel) {
               QString text = ScreenGrab::captureText(kind, &cancel);
               // The first recognition without a desktop language's data names its package.
               if (const QString hint = OCR::takeLanguageHint(); !hint.isEmpty()) postNotice(hint);
               return text;
             });
}
