#include "platform/x11/X11Grab.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSet>

#include "platform/Desktop.h"
#include "platform/x11/X11Windows.h"

// After Qt: Xlib's macros (None, KeyPress, FocusIn …) would break Qt's headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>
// clang-format on

namespace X11Grab {
namespace {

// A connection of our own, so these requests never interleave with Qt's.
Display* display() {
  static Display* connection = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // The server Qt talks to, even when it was chosen with -display.
    const auto* x11 =
        Platform::guiApplication() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11) connection = XOpenDisplay(x11->display() ? DisplayString(x11->display()) : nullptr);
  }
  return connection;
}

// Windows may vanish between two requests; their errors must not reach the
// default handler, which ends the process.
int errorCount = 0;
int countError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* d) : d(d) {
    XSync(d, False);
    errorCount = 0;
    previous = XSetErrorHandler(countError);
  }
  ~ErrorTrap() {
    XSync(d, False);
    XSetErrorHandler(previous);
  }
  bool failed() {
    XSync(d, False);
    return errorCount > 0;
  }

 private:
  Display* d;
  int (*previous)(Display*, XErrorEvent*) = nullptr;
};

std::optional<WindowClass> classOf(Display* d, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(d, window, &hint)) return std::nullopt;
  WindowClass result{QString::fromLocal8Bit(hint.res_name), QString::fromLocal8Bit(hint.res_class)};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

Window activeWindow(Display* d) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window window = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1)
    window = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return window;
}

// The window manager's check window: one of its own, so it names the manager's client.
Window windowManagerWindow(Display* d) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window window = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1)
    window = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return window;
}

const xcb_setup_t* qtSetup() {
  const auto* x11 =
      Platform::guiApplication() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 && x11->connection() ? xcb_get_setup(x11->connection()) : nullptr;
}

// True when `window` was created by Qt's own connection: X hands every client
// a range of resource ids of its own.
bool createdByUs(Window window) {
  const xcb_setup_t* setup = qtSetup();
  return setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// The server gives every client the same mask, so ours tells any two ids apart.
bool sameClient(Window a, Window b) {
  const xcb_setup_t* setup = qtSetup();
  return setup && a != None && b != None && (a & ~setup->resource_id_mask) == (b & ~setup->resource_id_mask);
}

Window inputFocus(Display* d) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == PointerRoot || focus == DefaultRootWindow(d) ? None : focus;
}

std::optional<qint64> processOf(Display* d, Window window) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  for (int depth = 0; window != None && window != DefaultRootWindow(d) && depth < 8; ++depth) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<qint64> pid;
    if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
      pid = qint64(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    if (pid) return pid;
    Window parentRoot = None, parent = None;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (!XQueryTree(d, window, &parentRoot, &parent, &children, &childCount)) break;
    if (children) XFree(children);
    window = parent;
  }
  return std::nullopt;
}

}  // namespace

bool hasXTest() {
  Display* d = display();
  int event = 0, error = 0, major = 0, minor = 0;
  return d && XTestQueryExtension(d, &event, &error, &major, &minor);
}

void releaseHeldModifiers() {
  Display* d = display();
  if (!d) return;
  char pressed[32] = {};
  XQueryKeymap(d, pressed);
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return;
  QSet<KeyCode> released;
  for (int i = 0; i < 8 * map->max_keypermod; ++i) {
    const KeyCode key = map->modifiermap[i];
    if (key == 0 || released.contains(key)) continue;
    if (pressed[key / 8] & (1 << (key % 8))) {
      XTestFakeKeyEvent(d, key, False, CurrentTime);
      released.insert(key);
    }
  }
  XFreeModifiermap(map);
  XSync(d, False);
}

bool postControlC() {
  Display* d = display();
  if (!d) return false;
  const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  KeyCode c = XKeysymToKeycode(d, XK_c);
  if (c == 0) c = 54;  // the C key's position on a PC keyboard, for layouts without a Latin c
  if (control == 0) return false;
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeKeyEvent(d, c, True, CurrentTime);
  XTestFakeKeyEvent(d, c, False, CurrentTime);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
  XSync(d, False);
  return true;
}

std::optional<WindowClass> focusedWindowClass() {
  Display* d = display();
  if (!d) return std::nullopt;
  ErrorTrap trap(d);
  const Window root = DefaultRootWindow(d);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (Window w = focus; w != None && w != PointerRoot && w != root;) {
    if (auto found = classOf(d, w)) return found;
    Window parentRoot = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &parentRoot, &parent, &children, &count)) break;
    if (children) XFree(children);
    w = parent;
  }
  if (const Window active = activeWindow(d); active != None) return classOf(d, active);
  return std::nullopt;
}

bool selectionOwnedByOtherClient(const char* selection) {
  Display* d = display();
  if (!d) return false;
  const Window owner = XGetSelectionOwner(d, XInternAtom(d, selection, False));
  if (owner == None) return false;
  return !createdByUs(owner);
}

bool focusIsOurs() {
  Display* d = display();
  if (!d) return false;
  const Window focus = inputFocus(d);
  return focus != None && createdByUs(focus);
}

std::optional<quint32> frontWindow() {
  Display* d = display();
  if (!d) return std::nullopt;
  ErrorTrap trap(d);
  Window front = inputFocus(d);
  // With the focus nowhere, or on a window of the window manager's own, the client it calls active.
  if (front == None || sameClient(front, windowManagerWindow(d))) front = activeWindow(d);
  if (front != None && createdByUs(front)) {
    // Any size: a small window's selection is as much the user's as a large one's.
    const auto behind = X11Windows::frontWindow(QCoreApplication::applicationPid(), 0);
    front = behind ? Window(behind->id) : None;
  }
  // A window gone meanwhile may still be named active, and its client's ids go to the next client.
  XWindowAttributes attributes{};
  if (front == None || !XGetWindowAttributes(d, front, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  return quint32(front);
}

bool selectionOwnedByFrontClient(const char* selection) {
  Display* d = display();
  if (!d) return false;
  const Window owner = XGetSelectionOwner(d, XInternAtom(d, selection, False));
  if (owner == None || createdByUs(owner)) return false;
  const auto front = frontWindow();
  return front && sameClient(owner, *front);
}

std::optional<qint64> frontProcessId() {
  Display* d = display();
  if (!d) return std::nullopt;
  const auto front = frontWindow();
  if (!front) return std::nullopt;
  ErrorTrap trap(d);
  return processOf(d, *front);
}

std::optional<QString> rootStringProperty(const char* name) {
  Display* d = display();
  if (!d) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<QString> value;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 4096, False, XA_STRING, &type,
                         &format, &count, &after, &data) == Success &&
      data && type == XA_STRING && format == 8)
    value = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
  if (data) XFree(data);
  return value;
}

}  // namespace X11Grab
