#include "platform/wayland/Portal.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTimer>
#include <QUrl>
#include <mutex>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut as the GlobalShortcuts portal spells it: (sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace Portal {
namespace {

QString newToken() {
  static QAtomicInteger<quint32> counter;
  return QStringLiteral("brevio%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// Where the portal puts the request object for `token` of this connection.
QString requestPath(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1);
  sender.replace(u'.', u'_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The portal names a connection by its first call: Register gives it the application's
// id, any other call leaves it nameless for good ("Connection already associated with an
// application ID"). Qt's own platform services and theme ask the portal over the shared
// session connection while the application starts, before any code of ours runs, so
// every call here goes over a connection of its own, on which Register comes first.
// Signals the portal sends to that connection alone (responses, the shortcut's presses)
// arrive there too.
const QString connectionName = QStringLiteral("brevio-portal");

struct PortalBus {
  bool registered = false;
};

const PortalBus& portalBus() {
  static std::once_flag once;
  static PortalBus state;
  std::call_once(once, [] {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, objectPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call << QStringLiteral(BREVIO_APP_ID) << QVariantMap();
    // Portals older than the registry answer an error, and name no application anyway.
    state.registered = bus.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
  });
  return state;
}

// The portal's connection, the application registered on it where the portal can.
QDBusConnection portalConnection() {
  portalBus();
  return QDBusConnection(connectionName);
}

class Waiter : public QObject {
  Q_OBJECT

 public:
  QEventLoop loop;
  Response response;

 public Q_SLOTS:
  void onResponse(uint code, const QVariantMap& results) {
    response = {code, results, true};
    loop.quit();
  }
};

}  // namespace

bool registerApplication() { return portalBus().registered; }

uint version(const QString& interface) {
  static QMutex lock;
  static QHash<QString, uint> known;
  {
    QMutexLocker locker(&lock);
    if (auto it = known.constFind(interface); it != known.constEnd()) return *it;
  }
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << QStringLiteral("version");
  // The first call may start the portal through D-Bus activation.
  const QDBusMessage reply = portalConnection().call(get, QDBus::Block, 10000);
  uint answer = 0;
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
    answer = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt();
  QMutexLocker locker(&lock);
  known.insert(interface, answer);
  return answer;
}

Response request(const QString& interface, const QString& method, const QVariantList& arguments, QVariantMap options,
                 int timeoutMs) {
  QDBusConnection bus = portalConnection();
  if (!bus.isConnected()) return {};
  const QString token = newToken();
  options.insert(QStringLiteral("handle_token"), token);

  Waiter waiter;
  const char* slot = SLOT(onResponse(uint, QVariantMap));
  // Subscribed before the call: the answer may come before the call's own reply.
  QString path = requestPath(bus, token);
  bus.connect(service, path, requestInterface, QStringLiteral("Response"), &waiter, slot);

  QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, method);
  QVariantList all = arguments;
  all << options;
  call.setArguments(all);
  const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), &waiter, slot);
    return {};
  }
  // Portals older than the handle_token convention choose their own path.
  const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
  if (!handle.isEmpty() && handle != path) {
    bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), &waiter, slot);
    path = handle;
    bus.connect(service, path, requestInterface, QStringLiteral("Response"), &waiter, slot);
  }
  QTimer::singleShot(timeoutMs, &waiter.loop, &QEventLoop::quit);
  waiter.loop.exec();
  bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), &waiter, slot);
  return waiter.response;
}

bool screenshot(bool interactive, const QString& path) {
  const QDateTime asked = QDateTime::currentDateTimeUtc();
  // The dialog waits for the user; the silent capture answers at once, but for the
  // consent GNOME asks the first time.
  const Response response =
      request(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString()},
              {{QStringLiteral("interactive"), interactive}, {QStringLiteral("modal"), true}},
              interactive ? 10 * 60 * 1000 : 2 * 60 * 1000);
  if (response.code != Response::success) return false;
  const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
  if (!uri.isLocalFile()) return false;
  // The portal names the file; only a picture it has just written is ours to delete.
  const QFileInfo written(uri.toLocalFile());
  if (!written.isFile() || written.isSymLink() || written.lastModified().toUTC() < asked.addSecs(-2)) return false;
  const bool copied = QFile::copy(written.filePath(), path);
  QFile::remove(written.filePath());
  return copied;
}

// --- GlobalShortcut --------------------------------------------------------------

GlobalShortcut::GlobalShortcut(RunsOn runsOn, QObject* parent) : QObject(parent), runsOn(runsOn) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
}

GlobalShortcut::~GlobalShortcut() {
  if (session.isEmpty()) return;
  QDBusMessage close = QDBusMessage::createMethodCall(
      service, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
  portalConnection().call(close, QDBus::NoBlock);
}

bool GlobalShortcut::isOffered() { return version(shortcutsInterface) > 0; }

std::optional<QString> GlobalShortcut::keysIn(const QVariantMap& results, const QString& id, const QString& requested) {
  QList<PortalShortcut> answered;
  const QVariant list = results.value(QStringLiteral("shortcuts"));
  if (list.canConvert<QDBusArgument>())
    qvariant_cast<QDBusArgument>(list) >> answered;
  else if (list.canConvert<QList<PortalShortcut>>())
    answered = qvariant_cast<QList<PortalShortcut>>(list);
  for (const PortalShortcut& shortcut : answered) {
    if (shortcut.id != id) continue;
    const QString text = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    return text.isEmpty() ? requested : text;
  }
  return std::nullopt;
}

std::optional<QString> GlobalShortcut::bind(const QString& id, const QString& description, const QString& trigger,
                                            std::function<void()> onRelease, int timeoutMs) {
  action = std::move(onRelease);
  shortcutId = id;
  requested = trigger;
  if (session.isEmpty()) {
    const Response created = request(shortcutsInterface, QStringLiteral("CreateSession"), {},
                                     {{QStringLiteral("session_handle_token"), newToken()}}, 10000);
    if (created.code != Response::success) return std::nullopt;
    session = created.results.value(QStringLiteral("session_handle")).toString();
    if (session.isEmpty()) return std::nullopt;
    QDBusConnection bus = portalConnection();
    if (runsOn == RunsOn::press)
      bus.connect(service, objectPath, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    else
      bus.connect(service, objectPath, shortcutsInterface, QStringLiteral("Deactivated"), this,
                  SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus.connect(service, objectPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                SLOT(onShortcutsChanged(QDBusMessage)));
  }
  const QList<PortalShortcut> wanted{
      {id, {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), trigger}}}};
  // The desktop may ask the user first.
  const Response bound =
      request(shortcutsInterface, QStringLiteral("BindShortcuts"),
              {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(wanted), QString()}, {}, timeoutMs);
  if (const std::optional<QString> keys = keysIn(bound.results, id, trigger)) return keys;
  // The user turned it down: GNOME 48 answers that as a failure too, once it knows the
  // application and so has asked.
  if (bound.code == Response::cancelled || (bound.code == Response::failed && bound.answered && registerApplication()))
    return QString();
  return std::nullopt;
}

void GlobalShortcut::onShortcutsChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2 || !changed) return;
  if (qvariant_cast<QDBusObjectPath>(arguments.at(0)).path() != session) return;
  QList<PortalShortcut> list;
  if (arguments.at(1).canConvert<QDBusArgument>()) qvariant_cast<QDBusArgument>(arguments.at(1)) >> list;
  QString keys;
  for (const PortalShortcut& shortcut : list) {
    if (shortcut.id != shortcutId) continue;
    keys = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    if (keys.isEmpty()) keys = requested;
  }
  QMetaObject::invokeMethod(
      this,
      [this, keys] {
        if (changed) changed(keys);
      },
      Qt::QueuedConnection);
}

void GlobalShortcut::onDeactivated(const QDBusObjectPath& from, const QString& id, qulonglong, const QVariantMap&) {
  if (from.path() != session || id != shortcutId || !action) return;
  QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
}

void GlobalShortcut::onActivated(const QDBusObjectPath& from, const QString& id, qulonglong timestamp,
                                 const QVariantMap& options) {
  onDeactivated(from, id, timestamp, options);
}

}  // namespace Portal

#include "Portal.moc"
