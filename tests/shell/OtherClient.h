#pragma once

#include <QList>
#include <QRect>

// Another X client on the same display, for tests that need the server to
// answer "already taken". Kept apart: Xlib's macros clash with Qt's names.
class OtherClient {
 public:
  OtherClient();
  ~OtherClient();
  bool connected() const { return display != nullptr; }
  // Grabs the S key with Control and Alt on the root window, as a rival application would.
  void grabControlAltS();
  // Whether some client holds the pointer grabbed (an area selector waiting for a drag).
  bool pointerGrabbed() const;
  // The keyboard's modifier and lock state as the server sees it now.
  unsigned modifierState() const;
  // The docks' areas (panels, bars), found by their window type among the root's children
  // and theirs: what the user sees as the panels, whatever their struts say
  // (`reservingOnly`: only those that reserve their edge with a strut at all).
  QList<QRect> docks(bool reservingOnly = false) const;
  static constexpr unsigned capsLock = 1u << 1;
  static constexpr unsigned numLock = 1u << 4;  // Mod2, where NumLock sits in the usual keymaps

 private:
  void* display = nullptr;
};
