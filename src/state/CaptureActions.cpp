#include "platform/Desktop.h"
#include "sources/OCR.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"

void AppState::capture(ScreenGrab::Kind kind) {
  Platform::Capture& tool = desktop_.capture();
  readSource(QStringLiteral("Capturing and reading text…"), ScreenGrab::label(kind),
             [self = QPointer<AppState>(this), &tool, kind](const CancelTokenPtr& token) {
               QString text = ScreenGrab::captureText(tool, kind, token);
               // The first recognition without a desktop language's data names its package.
               if (const QString hint = OCR::takeLanguageHint(); !hint.isEmpty()) postNotice(self, hint);
               return text;
             });
}
