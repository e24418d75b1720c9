#include "app/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

namespace {

// Keeps the whole window inside `area`; a window larger than the area keeps its top left corner inside.
QPoint clamp(QPoint topLeft, QSize size, QRect area) {
  const int x = std::max(area.left(), std::min(topLeft.x(), area.left() + area.width() - size.width()));
  const int y = std::max(area.top(), std::min(topLeft.y(), area.top() + area.height() - size.height()));
  return {x, y};
}

}  // namespace

QPoint anchored(QSize size, QRect icon, QPoint pointer, QRect available) {
  const QRect anchor = icon.isEmpty() ? QRect(pointer, QSize(1, 1)) : icon;
  const int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
  const bool below = anchor.top() + anchor.height() / 2 < available.top() + available.height() / 2;
  const int y = below ? anchor.top() + anchor.height() + gap : anchor.top() - gap - size.height();
  return clamp({x, y}, size, available);
}

QRect fittedAnchored(QSize size, int minimumHeight, QRect icon, QPoint pointer, QRect available) {
  const QRect anchor = icon.isEmpty() ? QRect(pointer, QSize(1, 1)) : icon;
  const bool below = anchor.top() + anchor.height() / 2 < available.top() + available.height() / 2;
  const int room = below ? available.top() + available.height() - (anchor.top() + anchor.height() + gap)
                         : anchor.top() - gap - available.top();
  const int height = std::min({size.height(), std::max(room, minimumHeight), available.height()});
  const QSize fitted(std::min(size.width(), available.width()), height);
  return {anchored(fitted, icon, pointer, available), fitted};
}

QRect fittedCentred(QSize size, QRect available) {
  const QSize fitted = size.boundedTo(available.size());
  return {centred(fitted, available), fitted};
}

QPoint centred(QSize size, QRect available) {
  return clamp({available.left() + (available.width() - size.width()) / 2,
                available.top() + (available.height() - size.height()) / 2},
               size, available);
}

QRect clickAnchor(QPoint click, const QList<QRect>& panels) {
  for (const QRect& panel : panels) {
    if (!panel.contains(click)) continue;
    if (panel.width() >= panel.height()) return {click.x(), panel.top(), 1, panel.height()};
    return {panel.left(), click.y(), panel.width(), 1};
  }
  return {click, QSize(1, 1)};
}

QRect iconAround(QRect anchor) {
  constexpr int pointIcon = 24;  // off any panel: a usual tray icon's size
  if (anchor.width() == 1 && anchor.height() == 1)
    return anchor.adjusted(-pointIcon / 2, -pointIcon / 2, pointIcon / 2, pointIcon / 2);
  if (anchor.width() == 1) return anchor.adjusted(-anchor.height(), 0, anchor.height(), 0);
  return anchor.adjusted(0, -anchor.width(), 0, anchor.width());
}

QRect panelTrayAnchor(const QList<QRect>& panels) {
  // The largest panel is the main one; of two alike, the first listed.
  const QRect* main = nullptr;
  for (const QRect& panel : panels)
    if (!panel.isEmpty() && (!main || qint64(panel.width()) * panel.height() > qint64(main->width()) * main->height()))
      main = &panel;
  if (!main) return {};
  if (main->width() >= main->height())
    return {main->right() - main->height() + 1, main->top(), main->height(), main->height()};
  return {main->left(), main->bottom() - main->width() + 1, main->width(), main->width()};
}

}  // namespace PopoverPlacement
