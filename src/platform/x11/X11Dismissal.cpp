#include "platform/x11/X11Dismissal.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <optional>
#include <utility>

// After Qt: Xlib's macros (None, Status …) would break Qt's headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
// clang-format on

// A connection of its own: Qt's connection owns its event queue, and raw events
// must be read with Xlib's generic-event cookies.
struct X11Dismissal::Connection {
  Display* display = nullptr;
  int xiOpcode = 0;
  int fixesEvent = -1;  // XFixes' first event code, or -1 without the extension
  Atom dndSelection = None;
  QSocketNotifier* notifier = nullptr;
  // A left press held back until its release: it may start a drag that ends on us.
  std::optional<QPoint> heldPress;
  bool dragStarted = false;
  ~Connection() {
    delete notifier;
    if (display) XCloseDisplay(display);
  }
};

namespace {

// Root-window pixels (the device's) in Qt's coordinates: each screen keeps its native
// top left corner and scales what lies beyond it by its device pixel ratio.
QPoint toLogical(QPoint native) {
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    const QRect device(logical.topLeft(), logical.size() * ratio);
    if (!device.contains(native)) continue;
    const QPointF offset = QPointF(native - logical.topLeft()) / ratio;
    return logical.topLeft() + offset.toPoint();
  }
  return native;
}

}  // namespace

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
  const Window root = DefaultRootWindow(x->display);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
  XISelectEvents(x->display, root, &mask, 1);
  // A drag source takes the XDND selection as its drag starts.
  if (int fixesError = 0; XFixesQueryExtension(x->display, &x->fixesEvent, &fixesError)) {
    x->dndSelection = XInternAtom(x->display, "XdndSelection", False);
    XFixesSelectSelectionInput(x->display, root, x->dndSelection, XFixesSetSelectionOwnerNotifyMask);
  } else {
    x->fixesEvent = -1;
  }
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
    if (x->fixesEvent >= 0 && event.type == x->fixesEvent + XFixesSelectionNotify) {
      const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&event);
      if (notify->selection == x->dndSelection && notify->owner != None && x->heldPress) x->dragStarted = true;
      continue;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != x->xiOpcode || !XGetEventData(d, cookie)) continue;
    const int type = cookie->evtype;
    const int button =
        type == XI_RawButtonPress || type == XI_RawButtonRelease ? static_cast<XIRawEvent*>(cookie->data)->detail : 0;
    XFreeEventData(d, cookie);
    if (button != Button1 && button != Button3) continue;
    if (type == XI_RawButtonRelease) {
      if (button != Button1 || !x->heldPress) continue;
      const QPoint at = *std::exchange(x->heldPress, std::nullopt);
      // A press that started a drag is not a click elsewhere: the drop may be ours.
      if (!std::exchange(x->dragStarted, false)) Q_EMIT pressed(at);
      continue;
    }
    // Raw events carry no position: ask where the pointer is now.
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &buttons)) continue;
    const QPoint at = toLogical(QPoint(rootX, rootY));
    // Only the left button drags, and only where a drag can be seen starting.
    if (button == Button1 && x->fixesEvent >= 0) {
      if (!x->heldPress) x->heldPress = at;
      x->dragStarted = false;
    } else {
      Q_EMIT pressed(at);
    }
  }
}
