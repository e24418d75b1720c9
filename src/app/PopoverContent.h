#pragma once

#include <memory>

class AppState;
class ModelManager;
class PopoverWindow;
namespace Platform {
class Desktop;
}

// The popover as the application and the view tests host it: its window with the root
// view loaded, bound to `state` and `models`, Quit in the view quitting the application.
// Hidden at first; everything given outlives it.
namespace PopoverContent {
std::unique_ptr<PopoverWindow> create(Platform::Desktop& desktop, AppState& state, ModelManager& models);
}
