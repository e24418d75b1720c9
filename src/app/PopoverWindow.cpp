#include "app/PopoverWindow.h"

#include <QGuiApplication>
#include <QPalette>

#include "platform/Desktop.h"

PopoverWindow::PopoverWindow() {
  setTitle(QStringLiteral("Brevio"));
  // Where the compositor places windows, a normal window: it centres a fixed-size one
  // and gives it the keyboard; a tool window would hang off none of ours.
  if (Platform::Desktop::current().placesWindows())
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  else
    setFlags(Qt::Window | Qt::FramelessWindowHint);
  setMinimumSize(contentSize);
  setMaximumSize(contentSize);
  resize(contentSize);
  setResizeMode(QQuickView::SizeRootObjectToView);
  setColor(QGuiApplication::palette().color(QPalette::Window));
}

void PopoverWindow::present(QRect area) {
  if (!isVisible()) {
    create();
    // The window manager forgets a window's state when it is unmapped, so it is
    // set again before every map.
    Platform::Desktop::current().prepareToolWindow(this);
    setMinimumSize(area.size());
    setMaximumSize(area.size());
    resize(area.size());
    setPosition(area.topLeft());
    show();
  }
  raise();
  requestActivate();
}
