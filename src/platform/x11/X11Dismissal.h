#pragma once

#include <memory>

#include "platform/Desktop.h"

// A global watch of mouse-button presses anywhere on the X11 screen, through
// XInput2 raw events on the root window. It grabs nothing, so every click still
// reaches the application it is meant for. A left press is reported at its release,
// and not at all when a drag started meanwhile (XFixes tells when a drag source
// takes the XDND selection): the drag may end on our window.
class X11Dismissal : public Platform::Dismissal {
  Q_OBJECT

 public:
  explicit X11Dismissal(QObject* parent = nullptr);
  ~X11Dismissal() override;

  // False without an X11 display or without XInput 2.
  bool isActive() const override;

 private:
  struct Connection;
  std::unique_ptr<Connection> x;
  void readEvents();
};
