#pragma once

class QQuickView;

// Puts the root view into the popover window.
namespace PopoverContent {
void load(QQuickView& view);
}
