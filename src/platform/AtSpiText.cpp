#include "platform/AtSpiText.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <QByteArray>
#include <QStringList>

#include "platform/x11/X11Grab.h"

// clang-format off
#include <atspi/atspi.h>
// clang-format on

namespace AtSpiText {
namespace {

enum class Init { notYet, ready, unusable };
Init init = Init::notYet;

// The bus's address as libatspi looks for it: the environment, the root
// window's property, then the session bus's org.a11y.Bus. Without a session
// bus address nothing is asked, so no session bus gets autolaunched.
QByteArray busAddress() {
  const QByteArray fromEnvironment = qgetenv("AT_SPI_BUS_ADDRESS");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  if (const auto property = X11Grab::rootStringProperty("AT_SPI_BUS"); property && !property->isEmpty())
    return property->toLatin1();
  const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  if (session.isEmpty()) return {};

  QByteArray address;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(session.constData(), &error);
  if (bus && dbus_bus_register(bus, &error)) {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, &error)) {
      const char* text = nullptr;
      if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text) address = text;
      dbus_message_unref(reply);
    }
    dbus_message_unref(call);
  }
  if (bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
  dbus_error_free(&error);
  return address;
}

bool reachable(const QByteArray& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(address.constData(), &error);
  const bool ok = bus && dbus_bus_register(bus, &error);
  if (bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
  dbus_error_free(&error);
  return ok;
}

bool ready() {
  if (init == Init::notYet && busExists()) {
    // atspi_init never retries: after a failure every later call would abort.
    init = atspi_init() == 2 ? Init::unusable : Init::ready;
  }
  return init == Init::ready;
}

template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* value = nullptr) : p(value) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.p, state);
}

AtspiAccessible* child(AtspiAccessible* parent, int index) {
  GError* error = nullptr;
  AtspiAccessible* result = atspi_accessible_get_child_at_index(parent, index, &error);
  g_clear_error(&error);
  return result;
}

int childCount(AtspiAccessible* parent) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(parent, &error);
  g_clear_error(&error);
  return count < 0 ? 0 : count;
}

// Depth-first search for applications without the Collection interface; bounded
// so a huge tree cannot hold the main thread for long.
AtspiAccessible* searchFocused(AtspiAccessible* node, int& budget) {
  if (--budget < 0) return nullptr;
  if (hasState(node, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(node));
  const int count = childCount(node);
  for (int i = 0; i < count && budget >= 0; ++i) {
    Ref<AtspiAccessible> next(child(node, i));
    if (!next) continue;
    if (AtspiAccessible* found = searchFocused(next.p, budget)) return found;
  }
  return nullptr;
}

AtspiAccessible* focusedIn(AtspiAccessible* window) {
  if (Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window)); collection) {
    Ref<AtspiStateSet> wanted(atspi_state_set_new(nullptr));
    atspi_state_set_add(wanted.p, ATSPI_STATE_FOCUSED);
    Ref<AtspiMatchRule> rule(atspi_match_rule_new(wanted.p, ATSPI_Collection_MATCH_ALL, nullptr,
                                                  ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                                  nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    GError* error = nullptr;
    GArray* matches =
        atspi_collection_get_matches(collection.p, rule.p, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    g_clear_error(&error);
    if (matches) {
      AtspiAccessible* found = nullptr;
      for (guint i = 0; i < matches->len; ++i) {
        AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
        if (!found) found = static_cast<AtspiAccessible*>(g_object_ref(match));
        g_object_unref(match);
      }
      g_array_free(matches, TRUE);
      if (found) return found;
    }
  }
  int budget = 5000;
  return searchFocused(window, budget);
}

std::optional<QString> selectionOf(AtspiAccessible* element) {
  Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  const int count = atspi_text_get_n_selections(text.p, &error);
  g_clear_error(&error);
  QStringList parts;
  for (int i = 0; i < count; ++i) {
    AtspiRange* range = atspi_text_get_selection(text.p, i, &error);
    g_clear_error(&error);
    if (!range) continue;
    if (range->end_offset > range->start_offset) {
      gchar* part = atspi_text_get_text(text.p, range->start_offset, range->end_offset, &error);
      g_clear_error(&error);
      if (part) parts.append(QString::fromUtf8(part));
      g_free(part);
    }
    g_free(range);
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(u'\n');
}

}  // namespace

bool busExists() {
  if (init == Init::ready) return true;
  if (init == Init::unusable) return false;
  const QByteArray address = busAddress();
  return !address.isEmpty() && reachable(address);
}

std::optional<QString> focusedSelection() {
  if (!ready()) return std::nullopt;
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  // States change with every keystroke; ask the applications, not the cache.
  atspi_accessible_clear_cache(desktop.p);
  const guint self = static_cast<guint>(getpid());
  // Where the window system names the process in front, only its elements count: an
  // application that still calls a window of its own active is not the one in front.
  const std::optional<qint64> front = X11Grab::frontProcessId();
  const int apps = childCount(desktop.p);
  for (int a = 0; a < apps; ++a) {
    Ref<AtspiAccessible> app(child(desktop.p, a));
    if (!app) continue;
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(app.p, &error);
    g_clear_error(&error);
    if (pid == self || (front && qint64(pid) != *front)) continue;
    const int windows = childCount(app.p);
    for (int w = 0; w < windows; ++w) {
      Ref<AtspiAccessible> window(child(app.p, w));
      if (!window || !hasState(window.p, ATSPI_STATE_ACTIVE)) continue;
      Ref<AtspiAccessible> focused(focusedIn(window.p));
      if (focused) return selectionOf(focused.p);
    }
  }
  return std::nullopt;
}

}  // namespace AtSpiText
