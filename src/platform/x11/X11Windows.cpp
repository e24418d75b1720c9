#include "platform/x11/X11Windows.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace X11Windows {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, &std::free);
}

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  Connection() {
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) root = it.data->root;
  }
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
  bool ok() const { return c && !xcb_connection_has_error(c) && root; }

  xcb_atom_t atom(const char* name) const {
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  // A property's 32-bit items; nothing when the property is missing (or the window gone).
  std::optional<QList<quint32>> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    auto reply = own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* items = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return QList<quint32>(items, items + count);
  }

  bool hasProperty(xcb_window_t window, xcb_atom_t property) const {
    if (property == XCB_ATOM_NONE) return false;
    auto reply = own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
  }

  QList<xcb_window_t> children(xcb_window_t window) const {
    auto reply = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!reply) return {};
    const xcb_window_t* items = xcb_query_tree_children(reply.get());
    return QList<xcb_window_t>(items, items + xcb_query_tree_children_length(reply.get()));
  }
};

// The client window inside a window manager's frame: the first descendant carrying WM_STATE.
std::optional<xcb_window_t> clientOf(const Connection& x, xcb_window_t window, xcb_atom_t wmState, int depth = 0) {
  if (x.hasProperty(window, wmState)) return window;
  if (depth >= 4) return std::nullopt;
  for (xcb_window_t child : x.children(window))
    if (auto client = clientOf(x, child, wmState, depth + 1)) return client;
  return std::nullopt;
}

// Top first.
QList<xcb_window_t> stackingOrder(const Connection& x) {
  QList<xcb_window_t> order;
  if (auto list = x.cardinals(x.root, x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) {
    for (auto it = list->crbegin(); it != list->crend(); ++it) order.append(*it);
    return order;
  }
  const xcb_atom_t wmState = x.atom("WM_STATE");
  const QList<xcb_window_t> tops = x.children(x.root);  // bottom to top
  for (auto it = tops.crbegin(); it != tops.crend(); ++it)
    order.append(clientOf(x, *it, wmState).value_or(*it));  // no window manager: the top level itself
  return order;
}

// Logical pixels per device pixel: the desktop's Xft.dpi over 96, as the toolkits scale.
double pixelRatio(const Connection& x) {
  auto reply = own(xcb_get_property_reply(
      x.c, xcb_get_property(x.c, 0, x.root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 65536), nullptr));
  if (!reply) return 1.0;
  const QByteArray resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
  for (const QByteArray& line : resources.split('\n')) {
    if (!line.startsWith("Xft.dpi:")) continue;
    bool ok = false;
    const double dpi = line.mid(8).trimmed().toDouble(&ok);
    if (ok && dpi > 96.0) return dpi / 96.0;
  }
  return 1.0;
}

}  // namespace

std::optional<Window> frontWindow(qint64 ownPid, int minSize) {
  Connection x;
  if (!x.ok()) return std::nullopt;
  const xcb_atom_t wmState = x.atom("_NET_WM_STATE");
  const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
  const xcb_atom_t windowType = x.atom("_NET_WM_WINDOW_TYPE");
  // Panels, the desktop and passing pop-ups are never the window a user works in;
  // dialogs, utility windows and every other managed toplevel are.
  QList<xcb_atom_t> passedOver;
  for (const char* type :
       {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO"})
    if (const xcb_atom_t atom = x.atom(type); atom != XCB_ATOM_NONE) passedOver.append(atom);
  const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
  const xcb_atom_t opacityAtom = x.atom("_NET_WM_WINDOW_OPACITY");
  const double ratio = pixelRatio(x);

  for (xcb_window_t window : stackingOrder(x)) {
    auto attributes = own(xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    // Menus, tooltips, drag icons: unmanaged pop-ups (seen where there is no window manager).
    if (attributes->override_redirect) continue;
    if (auto states = x.cardinals(window, wmState, XCB_ATOM_ATOM); states && states->contains(hidden)) continue;
    // The first type is the one the window means; the others are fallbacks for older managers.
    if (auto types = x.cardinals(window, windowType, XCB_ATOM_ATOM);
        types && !types->isEmpty() && passedOver.contains(types->first()))
      continue;
    if (auto pid = x.cardinals(window, pidAtom, XCB_ATOM_CARDINAL); pid && !pid->isEmpty() && pid->first() == ownPid)
      continue;
    if (auto opacity = x.cardinals(window, opacityAtom, XCB_ATOM_CARDINAL);
        opacity && !opacity->isEmpty() && opacity->first() == 0)
      continue;
    auto geometry = own(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr));
    if (!geometry) continue;
    if (geometry->width / ratio <= minSize || geometry->height / ratio <= minSize) continue;
    auto origin =
        own(xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, window, x.root, 0, 0), nullptr));
    if (!origin) continue;
    return Window{window, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)};
  }
  return std::nullopt;
}

QRect rootArea() {
  Connection x;
  if (!x.ok()) return {};
  auto geometry = own(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, x.root), nullptr));
  return geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
}

namespace {

// The windows a dock may be: the managed clients, and the root's children with theirs
// (a dock left unmanaged, or framed by a window manager that lists no clients).
QList<xcb_window_t> dockCandidates(const Connection& x) {
  QList<xcb_window_t> windows =
      x.cardinals(x.root, x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW).value_or(QList<quint32>());
  for (xcb_window_t top : x.children(x.root)) {
    windows.append(top);
    windows.append(x.children(top));
  }
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

// A dock's bands: left, right, top, bottom, then each one's start and end along its edge.
void addStruts(QList<QRect>& bands, QList<quint32> s, QSize root) {
  // Another program's numbers: no band thicker than the screen.
  for (int i = 0; i < 4 && i < s.size(); ++i)
    s[i] = std::min<quint32>(s[i], quint32(i < 2 ? root.width() : root.height()));
  // A malformed range (its end before its start) is taken as the whole edge.
  const auto span = [](quint32 start, quint32 end, int whole) {
    return end >= start ? std::pair<int, int>(int(start), int(end - start + 1)) : std::pair<int, int>(0, whole);
  };
  if (s.value(0) > 0) {
    const auto [y, h] = span(s.value(4), s.value(5), root.height());
    bands.append(QRect(0, y, int(s[0]), h));
  }
  if (s.value(1) > 0) {
    const auto [y, h] = span(s.value(6), s.value(7), root.height());
    bands.append(QRect(root.width() - int(s[1]), y, int(s[1]), h));
  }
  if (s.value(2) > 0) {
    const auto [x, w] = span(s.value(8), s.value(9), root.width());
    bands.append(QRect(x, 0, w, int(s[2])));
  }
  if (s.value(3) > 0) {
    const auto [x, w] = span(s.value(10), s.value(11), root.width());
    bands.append(QRect(x, root.height() - int(s[3]), w, int(s[3])));
  }
}

}  // namespace

QList<QRect> dockStruts() {
  Connection x;
  if (!x.ok()) return {};
  auto geometry = own(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, x.root), nullptr));
  if (!geometry) return {};
  const QSize root(geometry->width, geometry->height);
  const xcb_atom_t partial = x.atom("_NET_WM_STRUT_PARTIAL");
  const xcb_atom_t plain = x.atom("_NET_WM_STRUT");
  QList<QRect> bands;
  for (xcb_window_t window : dockCandidates(x)) {
    auto attributes = own(xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (auto struts = x.cardinals(window, partial, XCB_ATOM_CARDINAL); struts && struts->size() >= 12)
      addStruts(bands, *struts, root);
    else if (auto full = x.cardinals(window, plain, XCB_ATOM_CARDINAL); full && full->size() >= 4)
      // The older form reserves the whole length of each edge.
      addStruts(bands,
                full->mid(0, 4) << 0 << quint32(root.height() - 1) << 0 << quint32(root.height() - 1) << 0
                                << quint32(root.width() - 1) << 0 << quint32(root.width() - 1),
                root);
  }
  return bands;
}

bool publishesWorkArea() {
  Connection x;
  return x.ok() && x.cardinals(x.root, x.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL).has_value();
}

}  // namespace X11Windows

namespace X11Windows {

QString windowManagerName() {
  Connection x;
  if (!x.ok()) return {};
  const auto check = x.cardinals(x.root, x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  if (!check || check->isEmpty()) return {};
  const xcb_atom_t name = x.atom("_NET_WM_NAME");
  if (name == XCB_ATOM_NONE) return {};
  auto reply =
      own(xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, check->first(), name, XCB_ATOM_ANY, 0, 256), nullptr));
  if (!reply || reply->format != 8) return {};
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
}

}  // namespace X11Windows
