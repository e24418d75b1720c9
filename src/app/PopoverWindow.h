#pragma once

#include <QQuickView>

// The popover: a frameless tool window of fixed size that stays above other
// windows and is kept out of the task bar, the pager and the window switcher;
// where the compositor places windows, a normal fixed-size window it places.
class PopoverWindow : public QQuickView {
  Q_OBJECT

 public:
  static constexpr QSize contentSize{460, 640};

  PopoverWindow();

  // Shows the window at `topLeft` if hidden, then raises and activates it so
  // it takes keyboard input (also when it was shown already).
  void present(QPoint topLeft);
};
