#pragma once

#include <QString>
#include <optional>

// The selected text of the focused element through AT-SPI2. Main thread only.
namespace AtSpiText {

// True when the accessibility bus can be reached. Checked before AT-SPI is
// initialised, because libatspi ends the process when it finds no bus.
bool busExists();

// The focused element's selected text (untrimmed) in the active window of
// another application; none without a bus, a focused element or a selection.
std::optional<QString> focusedSelection();

}  // namespace AtSpiText
