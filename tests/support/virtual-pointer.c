// A virtual pointer for headless wlroots tests. Reads lines from stdin:
//   move X Y   |  down  |  up  |  sleep MS  |  sync     (X,Y in output pixels of a W x H layout)
// and answers `sync` with a line "synced" once everything before it is done. It stays until
// its input ends: the seat keeps a pointer meanwhile.
// usage: virtual-pointer W H
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include "virtual-pointer.h"
static struct wl_seat* seat; static struct zwlr_virtual_pointer_manager_v1* mgr;
static void global(void* d, struct wl_registry* r, uint32_t name, const char* iface, uint32_t v) {
  if (!strcmp(iface, wl_seat_interface.name)) seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
  if (!strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name)) mgr = wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void global_remove(void* d, struct wl_registry* r, uint32_t n) {}
static const struct wl_registry_listener rl = {global, global_remove};
static uint32_t now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec * 1000 + t.tv_nsec / 1000000; }
int main(int argc, char** argv) {
  unsigned w = argc > 2 ? atoi(argv[1]) : 1280, h = argc > 2 ? atoi(argv[2]) : 800;
  struct wl_display* dpy = wl_display_connect(NULL);
  if (!dpy) { fprintf(stderr, "no display\n"); return 1; }
  struct wl_registry* reg = wl_display_get_registry(dpy);
  wl_registry_add_listener(reg, &rl, NULL);
  wl_display_roundtrip(dpy);
  if (!mgr) { fprintf(stderr, "no zwlr_virtual_pointer_manager_v1\n"); return 1; }
  struct zwlr_virtual_pointer_v1* p = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(mgr, seat);
  wl_display_roundtrip(dpy);
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    unsigned x, y, ms;
    if (sscanf(line, "move %u %u", &x, &y) == 2) { zwlr_virtual_pointer_v1_motion_absolute(p, now(), x, y, w, h); zwlr_virtual_pointer_v1_frame(p); }
    else if (!strncmp(line, "down", 4)) { zwlr_virtual_pointer_v1_button(p, now(), 0x110, 1); zwlr_virtual_pointer_v1_frame(p); }
    else if (!strncmp(line, "up", 2)) { zwlr_virtual_pointer_v1_button(p, now(), 0x110, 0); zwlr_virtual_pointer_v1_frame(p); }
    else if (sscanf(line, "sleep %u", &ms) == 1) { wl_display_flush(dpy); usleep(ms * 1000); }
    else if (!strncmp(line, "sync", 4)) { wl_display_roundtrip(dpy); printf("synced\n"); fflush(stdout); }
    wl_display_roundtrip(dpy);
  }
  zwlr_virtual_pointer_v1_destroy(p);
  wl_display_roundtrip(dpy);
  return 0;
}
