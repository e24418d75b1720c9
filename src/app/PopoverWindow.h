#pragma once

#include <QElapsedTimer>
#include <QQuickView>

#include "ui/Popover.h"

namespace Platform {
class Desktop;
}

// The popover: a frameless tool window of fixed size that stays above other
// windows and is kept out of the task bar, the pager and the window switcher;
// where the compositor places windows, a normal fixed-size window it places.
class PopoverWindow : public QQuickView {
  Q_OBJECT

 public:
  static constexpr QSize contentSize{Ui::popoverWidth, Ui::popoverHeight};
  // The least height the content is laid out for: where the screen is shorter than
  // contentSize, the output panel gives up the height down to this.
  static constexpr int minimumHeight = 420;

  // `desktop` outlives the window.
  explicit PopoverWindow(Platform::Desktop& desktop);

  // Shows the window over `area` if hidden (its size fixed to the area's), then
  // raises and activates it so it takes keyboard input (also when it was shown already).
  void present(QRect area);

 private:
  Platform::Desktop& desktop;
  // Where present() put the window; whether it may still be moved back there (from the
  // map until a moment after its first frame) and since that frame.
  QPoint wanted;
  bool settling = false;
  QElapsedTimer sinceShown;
  int corrections = 0;

  void keepInPlace();
};
