#pragma once

#include <QObject>
#include <QPoint>
#include <memory>

// A global watch of mouse-button presses anywhere on the X11 screen, through
// XInput2 raw events on the root window. It grabs nothing, so every click still
// reaches the application it is meant for.
class OutsideClickMonitor : public QObject {
  Q_OBJECT

 public:
  explicit OutsideClickMonitor(QObject* parent = nullptr);
  ~OutsideClickMonitor() override;

  // False without an X11 display or without XInput 2.
  bool isActive() const;

 Q_SIGNALS:
  // A left or right button went down; the pointer's position in screen coordinates.
  void pressed(QPoint globalPosition);

 private:
  struct Connection;
  std::unique_ptr<Connection> x;
  void readEvents();
};
