#include "state/AppState.h"

// Placeholders until the clipboard actions land.
void AppState::useClipboard() { setErrorMessage(QStringLiteral("The clipboard has no text.")); }
void AppState::copyMarkdown() {}
void AppState::replaceClipboard() {}
void AppState::appendToDailyNote() {}
