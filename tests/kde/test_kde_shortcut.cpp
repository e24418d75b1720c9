// KDE Plasma's global shortcut: Brevio's own kglobalaccel component, against the real
// daemon on a private bus (under Xvfb, where kglobalaccel grabs keys itself and xdotool
// presses them): a combination another component holds is reported as in use, a retry
// once it is free takes it, and each press runs the action once.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "platform/HotKey.h"
#include "platform/wayland/kde/KGlobalAccel.h"
#include "platform/wayland/kde/KdeDesktop.h"

namespace {

constexpr int ctrlAltS = Qt::CTRL | Qt::ALT | Qt::Key_S;

QDBusMessage kglobalaccel(const QString& method, const QVariantList& arguments) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                     QStringLiteral("org.kde.KGlobalAccel"), method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

const QStringList otherAction{QStringLiteral("other"), QStringLiteral("grab"), QStringLiteral("Other"),
                              QStringLiteral("Grab")};

void pressHotKey() {
  QProcess::execute(QStringLiteral("xdotool"),
                    {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("keydown"),
                     QStringLiteral("alt"), QStringLiteral("key"), QStringLiteral("s"), QStringLiteral("keyup"),
                     QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
}

}  // namespace

class KdeShortcutTest : public QObject {
  Q_OBJECT

  QProcess daemon;

 private Q_SLOTS:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("kglobalaccel5")).isEmpty())
      QSKIP("kglobalaccel5 is not installed (libkf5globalaccel-bin)");
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral("kglobalaccel5"), {});
    QVERIFY(daemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.kglobalaccel")), 10000);
    QVERIFY(KGlobalAccel::isOffered());
  }

  void cleanupTestCase() {
    daemon.terminate();
    if (!daemon.waitForFinished(3000)) daemon.kill();
    daemon.waitForFinished();
  }

  void aTakenCombinationIsInUseUntilItIsFree() {
    // Another program's component holds Control-Alt-S first.
    QCOMPARE(kglobalaccel(QStringLiteral("doRegister"), {otherAction}).type(), QDBusMessage::ReplyMessage);
    kglobalaccel(QStringLiteral("setShortcut"), {otherAction, QVariant::fromValue(QList<int>{ctrlAltS}), 2u | 4u});

    int runs = 0;
    KdeGlobalKey key;
    const quint32 modifiers = HotKey::controlMask | HotKey::altMask;
    QCOMPARE(key.registerKey(HotKey::keySymS, modifiers, [&] { ++runs; }), Platform::GlobalKey::Status::inUse);
    pressHotKey();
    QTest::qWait(300);
    QCOMPARE(runs, 0);

    // The other program lets it go; a retry takes it.
    kglobalaccel(QStringLiteral("setShortcut"), {otherAction, QVariant::fromValue(QList<int>{}), 2u | 4u});
    QCOMPARE(key.registerKey(HotKey::keySymS, modifiers, [&] { ++runs; }), Platform::GlobalKey::Status::registered);
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    for (int press = 1; press <= 2; ++press) {
      pressHotKey();
      QTRY_COMPARE_WITH_TIMEOUT(runs, press, 5000);
    }
    QTest::qWait(200);
    QCOMPARE(runs, 2);
  }

  void aLaterStartKeepsTheKey() {
    // kglobalaccel remembers the component: a second registration gets the same key.
    int runs = 0;
    KdeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, HotKey::controlMask | HotKey::altMask, [&] { ++runs; }),
             Platform::GlobalKey::Status::registered);
    pressHotKey();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
  }
};

QTEST_MAIN(KdeShortcutTest)
#include "test_kde_shortcut.moc"
