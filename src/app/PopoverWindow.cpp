#include "app/PopoverWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return result;
}

}  // namespace

PopoverWindow::PopoverWindow() {
  setTitle(QStringLiteral("Brevio"));
  setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setMinimumSize(contentSize);
  setMaximumSize(contentSize);
  resize(contentSize);
  setResizeMode(QQuickView::SizeRootObjectToView);
  setColor(QGuiApplication::palette().color(QPalette::Window));
}

void PopoverWindow::markSkipTaskbar() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  // Qt keeps the states it finds on an unmapped window and adds its own (ABOVE).
  const std::vector<xcb_atom_t> states{atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      uint32_t(states.size()), states.data());
  xcb_flush(c);
}

void PopoverWindow::present(QPoint topLeft) {
  if (!isVisible()) {
    create();
    markSkipTaskbar();
    setPosition(topLeft);
    show();
  }
  raise();
  requestActivate();
}
