#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QTest>

// Keys as a keyboard would send them, through a remote-desktop session of Mutter's;
// the session lasts as long as this process's bus connection.
class RemoteKeys {
 public:
  bool start() {
    const QDBusMessage created = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service, QStringLiteral("CreateSession")));
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) return false;
    session = qvariant_cast<QDBusObjectPath>(created.arguments().constFirst()).path();
    return call(QStringLiteral("Start"), {}).type() == QDBusMessage::ReplyMessage;
  }
  // Holds each key down in order, then lets them go in reverse.
  void press(const QList<quint32>& keySyms) {
    for (quint32 key : keySyms) send(key, true);
    for (qsizetype i = keySyms.size() - 1; i >= 0; --i) send(keySyms[i], false);
  }
  void pressHotKey() { press({0xffe3, 0xffe9, 0x73}); }  // Control_L, Alt_L, s

 private:
  QDBusMessage call(const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, session, service + QStringLiteral(".Session"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
  }
  void send(quint32 keySym, bool down) {
    call(QStringLiteral("NotifyKeyboardKeysym"), {keySym, down});
    QTest::qWait(20);
  }

  const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
  QString session;
};
