#pragma once

#include <QElapsedTimer>
#include <QQuickView>
#include <QTimer>
#include <chrono>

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
  ~PopoverWindow() override;

  // Shows the window over `area` if hidden (its size fixed to the area's), then
  // raises and activates it so it takes keyboard input (also when it was shown already).
  void present(QRect area);

  // Once the window has been hidden this long, its scene lets go of what it can make
  // again (caches, the pictures of its icons) and the freed heap goes back to the system.
  // The views and what they hold stay, so the window reopens as it was.
  static constexpr std::chrono::milliseconds defaultRestDelay = std::chrono::seconds(30);
  void setRestDelay(std::chrono::milliseconds delay) { restTimer.setInterval(delay); }
  bool isAtRest() const { return atRest; }
  // From the last present() that showed the window to its first frame; -1 until that frame.
  qint64 lastOpenMs() const { return openMs; }

 private:
  Platform::Desktop& desktop;
  // Where present() put the window; whether it may still be moved back there (from the
  // map until a moment after its first frame) and since that frame.
  QPoint wanted;
  bool settling = false;
  QElapsedTimer sinceShown;
  int corrections = 0;
  QTimer restTimer;
  // QWindow's destructor hides the window after this class's members are gone.
  QMetaObject::Connection restOnHide;
  bool atRest = false;
  QElapsedTimer sinceOpening;
  qint64 openMs = -1;

  void keepInPlace();
  void rest();
};
