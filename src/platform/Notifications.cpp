#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

Notifications::Notifications(QObject* parent) : QObject(parent) {}

void Notifications::post(const QString& summary, const QString& body, const QString& actionKey,
                         const QString& actionLabel) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // No service, nothing at all: not started on demand, never an error of ours.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) return;
  if (!connected)
    connected = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                            SLOT(onActionInvoked(uint, QString)));
  QStringList actions;
  if (!actionKey.isEmpty()) actions << QStringLiteral("default") << actionLabel << actionKey << actionLabel;
  latestAction = actionKey;
  const QString id = QGuiApplication::desktopFileName();
  const QVariantMap hints{{QStringLiteral("desktop-entry"), id}};
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
  call << QGuiApplication::applicationDisplayName() << latest << id << summary << body << actions << hints
       << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isValid()) latest = reply.value();
    w->deleteLater();
  });
}

void Notifications::onActionInvoked(uint id, const QString& key) {
  if (id != latest || latest == 0) return;
  // A click on the notification itself is its one action.
  Q_EMIT actionInvoked(key == QStringLiteral("default") ? latestAction : key);
}
