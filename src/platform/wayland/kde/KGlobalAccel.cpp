#include "platform/wayland/kde/KGlobalAccel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStringList>

namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");

// setShortcut's flags.
constexpr uint isDefault = 1;
constexpr uint setPresent = 2;
constexpr uint noAutoloading = 4;

QDBusMessage call(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/kglobalaccel"),
                                                        QStringLiteral("org.kde.KGlobalAccel"), method);
  message.setArguments(arguments);
  // The first call may start the daemon.
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

const QStringList actionId{KGlobalAccel::component, KGlobalAccel::actionName, QStringLiteral("Brevio"),
                           QStringLiteral("Summarize the selection")};

// The first key of a setShortcut answer; 0 for none.
int firstKey(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  for (int key : qdbus_cast<QList<int>>(reply.arguments().constFirst()))
    if (key != 0) return key;
  return 0;
}

}  // namespace

KGlobalAccel::KGlobalAccel(QObject* parent) : QObject(parent) {}

bool KGlobalAccel::isOffered() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!bus) return false;
  if (bus->isServiceRegistered(service)) return true;
  const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(service);
}

std::optional<int> KGlobalAccel::registerShortcut(int key, std::function<void()> onPress) {
  action = std::move(onPress);
  if (call(QStringLiteral("doRegister"), {actionId}).type() != QDBusMessage::ReplyMessage) return std::nullopt;
  const QVariant keys = QVariant::fromValue(QList<int>{key});
  // First the default, then the active keys: a choice the user saved in an earlier
  // session wins over the default, and a combination another component holds is left out.
  call(QStringLiteral("setShortcut"), {actionId, keys, isDefault});
  QDBusMessage set = call(QStringLiteral("setShortcut"), {actionId, keys, setPresent});
  if (set.type() != QDBusMessage::ReplyMessage || set.arguments().isEmpty()) return std::nullopt;
  if (firstKey(set) == 0) {
    // kglobalaccel remembers "no keys" from a start when the combination was taken; once
    // it is free again (a retry), it is taken for us.
    const QDBusMessage free = call(QStringLiteral("isGlobalShortcutAvailable"), {key, component});
    if (free.type() == QDBusMessage::ReplyMessage && !free.arguments().isEmpty() &&
        free.arguments().constFirst().toBool())
      set = call(QStringLiteral("setShortcut"), {actionId, keys, setPresent | noAutoloading});
  }

  if (!listening) {
    const QDBusMessage path = call(QStringLiteral("getComponent"), {component});
    if (path.type() != QDBusMessage::ReplyMessage || path.arguments().isEmpty()) return std::nullopt;
    listening = QDBusConnection::sessionBus().connect(
        service, qvariant_cast<QDBusObjectPath>(path.arguments().constFirst()).path(),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("globalShortcutPressed"), this,
        SLOT(onPressed(QString, QString, qlonglong)));
  }
  return firstKey(set);
}

std::optional<int> KGlobalAccel::heldKey(const QString& componentName, const QString& action) {
  const QDBusMessage reply = call(QStringLiteral("shortcut"), {QStringList{componentName, action, {}, {}}});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return firstKey(reply);
}

void KGlobalAccel::onPressed(const QString& componentName, const QString& shortcutName, qlonglong) {
  if (componentName != component || shortcutName != actionName || !action) return;
  QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
}
