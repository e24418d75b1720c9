#include "OtherClient.h"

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
