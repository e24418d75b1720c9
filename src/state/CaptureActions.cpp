#include <QCoreApplication>

#include "platform/Desktop.h"
#include "sources/OCR.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"

void AppState::capture(ScreenGrab::Kind kind) {
  Platform::Capture& tool = desktop_.capture();
  const QString reading = QStringLiteral("Capturing and reading text…");
  // While the user picks an area the window says how; then, as for the other kinds, that it reads.
  const bool picking = kind == ScreenGrab::Kind::selection;
  readSource(picking ? ScreenGrab::areaHint() : reading, ScreenGrab::label(kind),
             [self = QPointer<AppState>(this), &tool, kind, reading](const CancelTokenPtr& token) {
               const auto picked = [self, token, reading] {
                 QMetaObject::invokeMethod(
                     QCoreApplication::instance(),
                     [self, token, reading] {
                       if (self && !token->isCancelled() && self->isWorking()) self->setStatus(reading);
                     },
                     Qt::QueuedConnection);
               };
               QString text = ScreenGrab::captureText(tool, kind, token, picked);
               // The first recognition without a desktop language's data names its package.
               if (const QString hint = OCR::takeLanguageHint(); !hint.isEmpty()) postNotice(self, hint);
               return text;
             });
}
