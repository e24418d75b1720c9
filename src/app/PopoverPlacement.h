#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the popover goes on the screen: pure geometry, in screen coordinates.
namespace PopoverPlacement {

constexpr int gap = 4;  // between the icon (or the pointer) and the popover

// Centred below the tray icon, or above it when the icon lies in the lower half
// of the screen (a panel at the bottom). Without an icon geometry (`icon` empty)
// the same rule is applied at the pointer. Always kept inside `available`.
QPoint anchored(QSize size, QRect icon, QPoint pointer, QRect available);

// Centred in `available`: where there is no tray icon to hang from.
QPoint centred(QSize size, QRect available);

// The popover's whole area, placed as anchored() places it, but shortened where the
// height beside the icon (or the pointer) cannot hold `size`: it keeps clear of the
// icon and inside `available`, and is never shorter than `minimumHeight` (or the
// available height, when that is less).
QRect fittedAnchored(QSize size, int minimumHeight, QRect icon, QPoint pointer, QRect available);

// As centred(), shortened and narrowed to what `available` holds.
QRect fittedCentred(QSize size, QRect available);

}  // namespace PopoverPlacement
