#include "state/AppState.h"

// Placeholder until the web reader lands.
void AppState::fetchURL() { failSourceAction(QStringLiteral("Web pages are not available yet.")); }
