#include "OtherClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

OtherClient::OtherClient() : display(XOpenDisplay(nullptr)) {}

OtherClient::~OtherClient() {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}

void OtherClient::grabControlAltS() {
  auto* d = static_cast<Display*>(display);
  XGrabKey(d, XKeysymToKeycode(d, XK_s), ControlMask | Mod1Mask, DefaultRootWindow(d), False, GrabModeAsync,
           GrabModeAsync);
  XSync(d, False);
}

unsigned OtherClient::modifierState() const {
  auto* d = static_cast<Display*>(display);
  Window root = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
  return mask;
}

bool OtherClient::pointerGrabbed() const {
  auto* d = static_cast<Display*>(display);
  const int result = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                  None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(d, CurrentTime);
  XSync(d, False);
  return result == AlreadyGrabbed;
}

QList<QRect> OtherClient::docks(bool reservingOnly) const {
  QList<QRect> found;
  auto* display = static_cast<Display*>(this->display);
  if (!display) return found;
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  const Atom struts[] = {XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                         XInternAtom(display, "_NET_WM_STRUT", False)};
  const Window root = DefaultRootWindow(display);
  QList<Window> windows;
  const auto children = [display](Window parent) {
    Window rootReturn = 0, parentReturn = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    QList<Window> result;
    if (XQueryTree(display, parent, &rootReturn, &parentReturn, &list, &count) && list) {
      result = QList<Window>(list, list + count);
      XFree(list);
    }
    return result;
  };
  for (Window top : children(root)) windows << top << children(top);
  for (Window window : windows) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) continue;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &left, &data) !=
            Success ||
        !data)
      continue;
    const bool isDock = format == 32 && count > 0 && reinterpret_cast<Atom*>(data)[0] == dock;
    XFree(data);
    if (!isDock) continue;
    if (reservingOnly) {
      bool reserves = false;
      for (Atom strut : struts) {
        int propertyCount = 0;
        Atom* properties = XListProperties(display, window, &propertyCount);
        for (int i = 0; i < propertyCount; ++i) reserves = reserves || properties[i] == strut;
        if (properties) XFree(properties);
      }
      if (!reserves) continue;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    found.append(QRect(x, y, attributes.width, attributes.height));
  }
  return found;
}
