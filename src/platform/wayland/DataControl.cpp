#include "platform/wayland/DataControl.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "core/Jobs.h"

// The protocol's interfaces, as wayland-scanner would emit them for
// wlr-data-control-unstable-v1 (version 2: with the primary selection).
namespace {

extern const wl_interface sourceInterface;
extern const wl_interface offerInterface;
extern const wl_interface deviceInterface;

const wl_interface* noTypes[] = {nullptr, nullptr};
const wl_interface* createSourceTypes[] = {&sourceInterface};
const wl_interface* getDeviceTypes[] = {&deviceInterface, &wl_seat_interface};
const wl_interface* sourceTypes[] = {&sourceInterface};
const wl_interface* offerTypes[] = {&offerInterface};

const wl_message managerRequests[] = {
    {"create_data_source", "n", createSourceTypes},
    {"get_data_device", "no", getDeviceTypes},
    {"destroy", "", noTypes},
};
const wl_message deviceRequests[] = {
    {"set_selection", "?o", sourceTypes},
    {"destroy", "", noTypes},
    {"set_primary_selection", "2?o", sourceTypes},
};
const wl_message deviceEvents[] = {
    {"data_offer", "n", offerTypes},
    {"selection", "?o", offerTypes},
    {"finished", "", noTypes},
    {"primary_selection", "2?o", offerTypes},
};
const wl_message sourceRequests[] = {{"offer", "s", noTypes}, {"destroy", "", noTypes}};
const wl_message sourceEvents[] = {{"send", "sh", noTypes}, {"cancelled", "", noTypes}};
const wl_message offerRequests[] = {{"receive", "sh", noTypes}, {"destroy", "", noTypes}};
const wl_message offerEvents[] = {{"offer", "s", noTypes}};

const wl_interface managerInterface = {"zwlr_data_control_manager_v1", 2, 3, managerRequests, 0, nullptr};
const wl_interface deviceInterface = {"zwlr_data_control_device_v1", 2, 3, deviceRequests, 4, deviceEvents};
const wl_interface sourceInterface = {"zwlr_data_control_source_v1", 1, 2, sourceRequests, 2, sourceEvents};
const wl_interface offerInterface = {"zwlr_data_control_offer_v1", 1, 2, offerRequests, 1, offerEvents};

constexpr int answerWaitMs = 1000;

void destroyProxy(wl_proxy* proxy, uint32_t opcode) {
  if (proxy) wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

// X11's targets about the selection itself, and what Xwayland adds: no content.
bool isMetaTarget(const QString& format) {
  return format == u"TARGETS" || format == u"MULTIPLE" || format == u"TIMESTAMP" || format == u"SAVE_TARGETS" ||
         format == u"application/x-qt-image";
}

// Writes `bytes` to `fd` and closes it. A reader that stops reading holds the
// write up for as long as it likes, until the token is cancelled (at Quit).
void writeAll(int fd, const QByteArray& bytes, const CancelToken& token) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  qsizetype done = 0;
  while (done < bytes.size() && !token.isCancelled()) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the reader went away
    done += n;
  }
  ::close(fd);
}

}  // namespace

struct DataControlEvents {
  static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* self = static_cast<DataControl*>(data);
    if (!std::strcmp(interface, wl_seat_interface.name) && !self->seat)
      self->seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (!std::strcmp(interface, managerInterface.name) && !self->manager)
      self->manager =
          static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, std::min(version, 2u)));
  }
  static void globalRemove(void*, wl_registry*, uint32_t) {}

  static void offerFormat(void* data, wl_proxy* offer, const char* mime) {
    auto* self = static_cast<DataControl*>(data);
    if (self->offers.contains(offer)) self->offers[offer].append(QString::fromUtf8(mime));
  }

  static void dataOffer(void* data, wl_proxy*, wl_proxy* offer) {
    auto* self = static_cast<DataControl*>(data);
    self->offers.insert(offer, {});
    static const void* listener[] = {reinterpret_cast<void*>(&offerFormat)};
    wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<void**>(listener)), self);
  }
  static void selection(void* data, wl_proxy*, wl_proxy* offer) { changed(data, offer, 0); }
  static void primarySelection(void* data, wl_proxy*, wl_proxy* offer) { changed(data, offer, 1); }
  static void changed(void* data, wl_proxy* offer, int which) {
    auto* self = static_cast<DataControl*>(data);
    wl_proxy* old = self->current[which];
    self->current[which] = offer;
    // An offer stays in use while it is the other selection too.
    if (old && old != offer && old != self->current[1 - which]) {
      self->offers.remove(old);
      destroyProxy(old, 1);
    }
    ++self->changes[which];
    Q_EMIT self->changed(which == 1);
  }
  static void finished(void* data, wl_proxy*) {
    auto* self = static_cast<DataControl*>(data);
    destroyProxy(std::exchange(self->device, nullptr), 1);
  }

  static void send(void* data, wl_proxy* source, const char* mime, int32_t fd) {
    auto* self = static_cast<DataControl*>(data);
    for (const DataControl::Served& served : self->served) {
      if (served.source != source) continue;
      for (const Clipboard::Format& format : served.snapshot)
        if (format.mime == QString::fromUtf8(mime)) return self->serve(fd, format.bytes);
    }
    ::close(fd);
  }
  static void cancelled(void* data, wl_proxy* source) {
    auto* self = static_cast<DataControl*>(data);
    for (DataControl::Served& served : self->served)
      if (served.source == source) served = {};
    destroyProxy(source, 1);
  }
};

std::unique_ptr<DataControl> DataControl::connect(Jobs& jobs) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<DataControl> self(new DataControl(jobs));
  self->display = display;
  self->registry = reinterpret_cast<wl_proxy*>(wl_display_get_registry(display));
  static const wl_registry_listener registryListener = {&DataControlEvents::global, &DataControlEvents::globalRemove};
  wl_registry_add_listener(reinterpret_cast<wl_registry*>(self->registry), &registryListener, self.get());
  wl_display_roundtrip(display);
  if (!self->seat || !self->manager) return nullptr;
  self->device = wl_proxy_marshal_flags(self->manager, 1, &deviceInterface, wl_proxy_get_version(self->manager), 0,
                                        nullptr, self->seat);
  static const void* deviceListener[] = {reinterpret_cast<void*>(&DataControlEvents::dataOffer),
                                         reinterpret_cast<void*>(&DataControlEvents::selection),
                                         reinterpret_cast<void*>(&DataControlEvents::finished),
                                         reinterpret_cast<void*>(&DataControlEvents::primarySelection)};
  wl_proxy_add_listener(self->device, reinterpret_cast<void (**)(void)>(const_cast<void**>(deviceListener)),
                        self.get());
  // The selections as they are now: not changes anyone made while we watched.
  wl_display_roundtrip(display);
  self->changes[0] = self->changes[1] = 0;
  self->notifier = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, self.get());
  QObject::connect(self->notifier, &QSocketNotifier::activated, self.get(), &DataControl::dispatch);
  return self;
}

DataControl::~DataControl() {
  for (Served& s : served) destroyProxy(s.source, 1);
  for (wl_proxy* offer : offers.keys()) destroyProxy(offer, 1);
  destroyProxy(device, 1);
  destroyProxy(manager, 2);
  if (seat) wl_proxy_destroy(seat);
  if (registry) wl_proxy_destroy(registry);
  if (display) wl_display_disconnect(display);
}

void DataControl::serve(int fd, const QByteArray& bytes) {
  // Off the main thread: a slow reader must not stall it.
  const auto token = std::make_shared<CancelToken>();
  jobs.start(token, [fd, bytes, token] { writeAll(fd, bytes, *token); });
}

void DataControl::dispatch() {
  if (wl_display_dispatch(display) < 0) notifier->setEnabled(false);  // the compositor went away
}

void DataControl::flush() {
  wl_display_flush(display);
  wl_display_dispatch_pending(display);
}

QStringList DataControl::formats(bool primary) const {
  wl_display_dispatch_pending(display);
  const int which = primary ? 1 : 0;
  if (served[which].source) {
    QStringList own;
    for (const Clipboard::Format& format : served[which].snapshot) own << format.mime;
    return own;
  }
  return current[which] ? offers.value(current[which]) : QStringList();
}

QByteArray DataControl::read(bool primary, const QString& mime) {
  const int which = primary ? 1 : 0;
  // Our own selection is answered here: its owner, this thread, is the one waiting.
  if (served[which].source) {
    for (const Clipboard::Format& format : served[which].snapshot)
      if (format.mime == mime) return format.bytes;
    return {};
  }
  wl_proxy* offer = current[which];
  if (!offer || !offers.value(offer).contains(mime)) return {};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  wl_proxy_marshal_flags(offer, 0, nullptr, wl_proxy_get_version(offer), 0, mime.toUtf8().constData(), fds[1]);
  wl_display_flush(display);
  ::close(fds[1]);
  QByteArray bytes;
  QDeadlineTimer deadline(answerWaitMs);
  char buffer[65536];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the owner does not answer in time: what came so far
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, n);
  }
  ::close(fds[0]);
  return bytes;
}

Clipboard::Snapshot DataControl::read(bool primary) {
  Clipboard::Snapshot snapshot;
  for (const QString& mime : formats(primary)) {
    if (isMetaTarget(mime)) continue;
    QByteArray bytes = read(primary, mime);
    if (!bytes.isEmpty()) snapshot.append({mime, std::move(bytes)});
  }
  return snapshot;
}

void DataControl::write(const Clipboard::Snapshot& snapshot, bool primary) {
  if (!device) return;
  const int which = primary ? 1 : 0;
  const uint32_t opcode = primary ? 2 : 0;
  if (primary && wl_proxy_get_version(device) < 2) return;
  wl_proxy* source = nullptr;
  if (!snapshot.isEmpty()) {
    source = wl_proxy_marshal_flags(manager, 0, &sourceInterface, wl_proxy_get_version(manager), 0, nullptr);
    static const void* sourceListener[] = {reinterpret_cast<void*>(&DataControlEvents::send),
                                           reinterpret_cast<void*>(&DataControlEvents::cancelled)};
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<void**>(sourceListener)), this);
    for (const Clipboard::Format& format : snapshot)
      wl_proxy_marshal_flags(source, 0, nullptr, wl_proxy_get_version(source), 0, format.mime.toUtf8().constData());
  }
  wl_proxy_marshal_flags(device, opcode, nullptr, wl_proxy_get_version(device), 0, source);
  // The earlier source of ours gets its cancel event; until then it still answers.
  served[which] = {source, snapshot};
  flush();
}
