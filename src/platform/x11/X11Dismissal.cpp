#include "platform/x11/X11Dismissal.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <QSocketNotifier>

// A connection of its own: Qt's connection owns its event queue, and raw events
// must be read with Xlib's generic-event cookies.
struct X11Dismissal::Connection {
  Display* display = nullptr;
  int xiOpcode = 0;
  QSocketNotifier* notifier = nullptr;
  ~Connection() {
    delete notifier;
    if (display) XCloseDisplay(display);
  }
};

X11Dismissal::X11Dismissal(QObject* parent) : Platform::Dismissal(parent), x(std::make_unique<Connection>()) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
  x->display = XOpenDisplay(nullptr);
  if (!x->display) return;
  int event = 0, error = 0;
  // 2.2 so raw events arrive even while another client holds a pointer grab.
  int major = 2, minor = 2;
  if (!XQueryExtension(x->display, "XInputExtension", &x->xiOpcode, &event, &error) ||
      XIQueryVersion(x->display, &major, &minor) != Success) {
    XCloseDisplay(x->display);
    x->display = nullptr;
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
  XISelectEvents(x->display, DefaultRootWindow(x->display), &mask, 1);
  XFlush(x->display);
  x->notifier = new QSocketNotifier(ConnectionNumber(x->display), QSocketNotifier::Read);
  connect(x->notifier, &QSocketNotifier::activated, this, &X11Dismissal::readEvents);
}

X11Dismissal::~X11Dismissal() = default;

bool X11Dismissal::isActive() const { return x->display != nullptr; }

void X11Dismissal::readEvents() {
  Display* d = x->display;
  while (XPending(d)) {
    XEvent event;
    XNextEvent(d, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != x->xiOpcode || !XGetEventData(d, cookie)) continue;
    int button = 0;
    if (cookie->evtype == XI_RawButtonPress) button = static_cast<XIRawEvent*>(cookie->data)->detail;
    XFreeEventData(d, cookie);
    if (button != Button1 && button != Button3) continue;
    // Raw events carry no position: ask where the pointer is now.
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int buttons = 0;
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &buttons))
      Q_EMIT pressed(QPoint(rootX, rootY));
  }
}
