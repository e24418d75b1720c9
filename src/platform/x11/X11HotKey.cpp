#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/HotKey.h"
#include "platform/x11/DesktopBindings.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Windows.h"

namespace {

constexpr quint32 numLockKeySym = 0xff7f;
constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
// A repeat pair (release, press) carries one timestamp and arrives together; a
// real release is acted on only once no such press has followed it. The wait covers
// a busy main thread reaching the pair's press late; a hot key's action does not
// need to come sooner.
constexpr int repeatWindowMs = 100;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* connection() {
  auto* x11 = Platform::guiApplication() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem ? it.data->root : XCB_NONE;
}

// The first key code that produces `keySym` in any column of the current mapping.
xcb_keycode_t keyCodeFor(xcb_connection_t* c, quint32 keySym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  Reply<xcb_get_keyboard_mapping_reply_t> reply(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr), &std::free);
  if (!reply) return 0;
  const int perKey = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < perKey; ++j)
      if (syms[i * perKey + j] == keySym) return xcb_keycode_t(first + i);
  return 0;
}

// The modifier bit NumLock is mapped to (usually Mod2), or 0.
quint16 numLockMask(xcb_connection_t* c) {
  const xcb_keycode_t numLock = keyCodeFor(c, numLockKeySym);
  if (!numLock) return 0;
  Reply<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr),
                                                &std::free);
  if (!reply) return 0;
  const int perModifier = reply->keycodes_per_modifier;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int k = 0; k < perModifier; ++k)
      if (codes[modifier * perModifier + k] == numLock) return quint16(1u << modifier);
  return 0;
}

class KeyFilter : public QAbstractNativeEventFilter {
 public:
  xcb_window_t root = XCB_NONE;
  xcb_keycode_t keyCode = 0;
  std::vector<quint16> grabbed;  // modifier sets grabbed on the root window
  std::function<void()> handler;
  bool armed = false;  // a press was seen and its release not yet acted on
  xcb_timestamp_t releaseTime = 0;
  QTimer releaseTimer;

  KeyFilter() {
    releaseTimer.setSingleShot(true);
    releaseTimer.setInterval(repeatWindowMs);
    QObject::connect(&releaseTimer, &QTimer::timeout, [this] {
      armed = false;
      // One job on the main thread's queue, after this event has been handled.
      QMetaObject::invokeMethod(
          qApp,
          [this] {
            if (handler) handler();
          },
          Qt::QueuedConnection);
    });
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !keyCode) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != root || key->detail != keyCode) return false;
    if (kind == XCB_KEY_PRESS) {
      if (releaseTimer.isActive() && key->time == releaseTime) releaseTimer.stop();  // auto-repeat
      armed = true;
    } else if (armed) {
      releaseTime = key->time;
      releaseTimer.start();
    }
    // Qt still sees the event, which keeps its user time current for activating the popover.
    return false;
  }
};

KeyFilter* filter() {
  static KeyFilter* instance = nullptr;
  if (!instance) {
    instance = new KeyFilter;
    qApp->installNativeEventFilter(instance);
  }
  return instance;
}

}  // namespace

Platform::GlobalKey::Status X11GlobalKey::registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) {
  const Status status = grab(keySym, modifiers, std::move(action));
  text = HotKey::text({keySym, modifiers});
  if (status != Status::inUse) return status;
  // The desktop runs us on a key of the user's choosing: that is the hot key.
  if (const auto bound = DesktopBindings::find(X11Windows::windowManagerName())) {
    text = *bound;
    return Status::desktopOwned;
  }
  return status;
}

Platform::GlobalKey::Status X11GlobalKey::grab(quint32 keySym, quint32 modifiers, std::function<void()> action) {
  xcb_connection_t* c = connection();
  if (!c) return Status::unavailable;
  KeyFilter* f = filter();
  f->handler = std::move(action);
  f->armed = false;
  f->releaseTimer.stop();
  for (quint16 mods : f->grabbed) xcb_ungrab_key(c, f->keyCode, f->root, mods);
  f->grabbed.clear();

  f->root = rootWindow(c);
  f->keyCode = keyCodeFor(c, keySym);
  if (f->root == XCB_NONE || !f->keyCode) return Status::unavailable;

  const quint16 numLock = numLockMask(c);
  std::vector<quint16> variants{0, lockMask};
  if (numLock) variants.insert(variants.end(), {numLock, quint16(numLock | lockMask)});
  bool all = true;
  for (quint16 lock : variants) {
    const quint16 mods = quint16(modifiers) | lock;
    // Events go to the root window even when one of our own windows has the focus.
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(c, 0, f->root, mods, f->keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // BadAccess: another client holds this combination. Checked here so it is not reported elsewhere.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      std::free(error);
      all = false;
    } else {
      f->grabbed.push_back(mods);
    }
  }
  xcb_flush(c);
  return all ? Status::registered : Status::inUse;
}
