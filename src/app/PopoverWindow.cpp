#include "app/PopoverWindow.h"

#include <malloc.h>

#include <QGuiApplication>
#include <QPalette>
#include <QPixmapCache>
#include <QQmlEngine>
#include <utility>

#include "platform/Desktop.h"

PopoverWindow::PopoverWindow(Platform::Desktop& desktop) : desktop(desktop) {
  setTitle(QStringLiteral("Brevio"));
  // Where the compositor places windows, a normal window: it centres a fixed-size one
  // and gives it the keyboard; a tool window would hang off none of ours.
  if (desktop.placesWindows())
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  else
    setFlags(Qt::Window | Qt::FramelessWindowHint);
  setMinimumSize(contentSize);
  setMaximumSize(contentSize);
  resize(contentSize);
  setResizeMode(QQuickView::SizeRootObjectToView);
  setColor(QGuiApplication::palette().color(QPalette::Window));
  connect(this, &QWindow::xChanged, this, &PopoverWindow::keepInPlace);
  connect(this, &QWindow::yChanged, this, &PopoverWindow::keepInPlace);
  // Queued: on this thread, once the first frame is out and the window manager's answers
  // to the map can be read (a loaded machine may take seconds over that frame).
  connect(
      this, &QQuickWindow::frameSwapped, this,
      [this] {
        if (settling && !sinceShown.isValid()) sinceShown.start();
        if (sinceOpening.isValid()) openMs = std::exchange(sinceOpening, QElapsedTimer()).elapsed();
      },
      Qt::QueuedConnection);
  restTimer.setSingleShot(true);
  restTimer.setInterval(defaultRestDelay);
  connect(&restTimer, &QTimer::timeout, this, &PopoverWindow::rest);
  restOnHide = connect(this, &QWindow::visibleChanged, this, [this](bool visible) {
    if (visible) {
      restTimer.stop();
      atRest = false;
    } else {
      restTimer.start();
    }
  });
}

PopoverWindow::~PopoverWindow() { disconnect(restOnHide); }

void PopoverWindow::rest() {
  if (isVisible()) return;
  releaseResources();
  engine()->collectGarbage();
  engine()->trimComponentCache();
  QPixmapCache::clear();
  // What the scene and the engine's last run freed is scattered over the heap; glibc
  // keeps it from the system until asked.
  malloc_trim(0);
  atRest = true;
}

void PopoverWindow::keepInPlace() {
  // Some window managers map a new window off the asked place (i3 shifts it by the title
  // bar it would have had) but move it where asked once it is mapped. Only just after the
  // window first shows, however slowly this process gets there: a later move is the
  // user's. One that insists has the last word.
  constexpr qint64 settleMs = 1000;
  constexpr int mostCorrections = 3;
  if (settling && sinceShown.isValid() && sinceShown.elapsed() > settleMs) settling = false;
  if (!settling || !isVisible() || position() == wanted) return;
  if (++corrections > mostCorrections) return;
  setPosition(wanted);
}

void PopoverWindow::present(QRect area) {
  if (!isVisible()) {
    sinceOpening.start();
    openMs = -1;
    create();
    // The window manager forgets a window's state when it is unmapped, so it is
    // set again before every map.
    desktop.prepareToolWindow(this);
    setMinimumSize(area.size());
    setMaximumSize(area.size());
    resize(area.size());
    setPosition(area.topLeft());
    wanted = area.topLeft();
    corrections = 0;
    settling = desktop.placesWindows();
    sinceShown.invalidate();
    show();
  }
  raise();
  requestActivate();
}
