#include "state/AppState.h"

// Placeholder until screen capture lands.
void AppState::capture(ScreenGrab::Kind) { failSourceAction(QStringLiteral("Capture is not available yet.")); }
