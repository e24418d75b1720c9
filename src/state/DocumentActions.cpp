#include "state/AppState.h"

// Placeholder until the document reader lands.
void AppState::loadFile(const QUrl&) { failSourceAction(QStringLiteral("Documents are not available yet.")); }
