#include "state/AppState.h"

// Placeholder until the hot key lands.
void AppState::handleHotkey() {}
