// Plasma 6 in a headless kwin_wayland with the real GlobalShortcuts portal (tests/support/
// with-kwin --portal): the hot key bound through the portal under Brevio's name, held by
// the shortcut daemon KWin hosts and fired there (KWin takes no keys from outside here,
// so the press is the daemon's own invokeShortcut), and a combination another program
// holds said to be in use, then taken once it is free.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/kde/KdeDesktop.h"

namespace {

using Status = Platform::GlobalKey::Status;
constexpr quint32 ctrlAlt = HotKey::controlMask | HotKey::altMask;
constexpr int qtCtrlAltS = 0x04000000 | 0x08000000 | 0x53;

const QString daemon = QStringLiteral("org.kde.kglobalaccel");

QDBusMessage callDaemon(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(daemon, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

// Another program's shortcut on the same daemon, as KGlobalAccel clients register one.
const QStringList rivalAction{QStringLiteral("rival"), QStringLiteral("grab"), QStringLiteral("Rival"),
                              QStringLiteral("Grab the keys")};

QList<int> setRivalKeys(const QList<int>& keys) {
  callDaemon(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("doRegister"),
             {rivalAction});
  // setPresent | noAutoloading: these keys, whatever was saved.
  const QDBusMessage set = callDaemon(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
                                      QStringLiteral("setShortcut"), {rivalAction, QVariant::fromValue(keys), 2u | 4u});
  return set.arguments().isEmpty() ? QList<int>{} : qdbus_cast<QList<int>>(set.arguments().constFirst());
}

// The daemon's component for the application the portal knows as org.brevio.Brevio.
const QString portalComponent = QStringLiteral("/component/org_brevio_Brevio");

}  // namespace

class KdePortalTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY(Portal::GlobalShortcut::isOffered()); }

  void thePortalBindsTheKeyUnderBreviosNameAndItFires() {
    int runs = 0;
    KdeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [&] { ++runs; }), Status::registered);
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    const QDBusMessage held = callDaemon(portalComponent, QStringLiteral("org.kde.kglobalaccel.Component"),
                                         QStringLiteral("shortcutNames"), {});
    QVERIFY2(held.type() == QDBusMessage::ReplyMessage, qPrintable(held.errorMessage()));
    QVERIFY(held.arguments().value(0).toStringList().contains(QStringLiteral("summarize")));
    for (int press = 1; press <= 2; ++press) {
      const QDBusMessage invoked = callDaemon(portalComponent, QStringLiteral("org.kde.kglobalaccel.Component"),
                                              QStringLiteral("invokeShortcut"), {QStringLiteral("summarize")});
      QCOMPARE(invoked.type(), QDBusMessage::ReplyMessage);
      QTRY_COMPARE_WITH_TIMEOUT(runs, press, 5000);
    }
  }
  void aCombinationAnotherProgramHoldsIsInUseUntilItIsFree() {
    // What the test above bound is gone, as if the user had removed it in System Settings.
    for (const QString& component : {QStringLiteral(BREVIO_APP_ID), QStringLiteral("brevio")})
      callDaemon(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("unregister"),
                 {component, QStringLiteral("summarize")});
    QCOMPARE(setRivalKeys({qtCtrlAltS}), QList<int>{qtCtrlAltS});
    KdeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [] {}), Status::inUse);
    QCOMPARE(Platform::DesktopTexts::hotkeyFooter(Platform::DesktopFamily::kde, Status::inUse, key.shortcutText()),
             QStringLiteral("Keyboard shortcut: Ctrl+Alt+S is in use by another program"));
    setRivalKeys({});
    int runs = 0;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [&] { ++runs; }), Status::registered);
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
  }
};

QTEST_GUILESS_MAIN(KdePortalTest)
#include "test_kde_portal.moc"
