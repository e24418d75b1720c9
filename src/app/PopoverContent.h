#pragma once

class AppState;
class ModelManager;
class QQuickView;

// Puts the root view into the popover window, bound to `state` and `models`.
namespace PopoverContent {
void load(QQuickView& view, AppState& state, ModelManager& models);
}
