#pragma once

#include <QList>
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

// What to hang the popover from when a tray that reports no icon geometry (a
// StatusNotifierItem host) was clicked at `click`: the line across the panel there, so
// that the popover clears the whole panel as it would clear the icon; the point itself
// where no panel holds it.
QRect clickAnchor(QPoint click, const QList<QRect>& panels);

// About where the icon lies that was clicked for `anchor` (a clickAnchor()): as far to
// either side of the click as the panel is thick (no icon is larger), across the panel.
QRect iconAround(QRect anchor);

// Before the tray has been clicked: the end of the largest panel where trays sit (the
// right end of a horizontal panel, the bottom of a vertical one), a square as thick as
// the panel; empty without panels.
QRect panelTrayAnchor(const QList<QRect>& panels);

}  // namespace PopoverPlacement
