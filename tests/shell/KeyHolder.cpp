// Another program that holds Control-Alt-S, as a rival hot-key tool would: grabs the
// combination on the root window, prints "held" once the server has granted it, and
// lets go by exiting when its standard input closes.
//   shell_key_holder
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  XGrabKey(display, XKeysymToKeycode(display, XK_s), ControlMask | Mod1Mask, DefaultRootWindow(display), False,
           GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::puts("held");
  std::fflush(stdout);
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}
