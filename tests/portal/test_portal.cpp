// The desktop portal calls, against a stand-in portal on a private bus (the desktops
// here answer neither GlobalShortcuts nor an interactive screenshot without a person):
// the hot key bound through GlobalShortcuts under the application's registered id (also
// when the process's shared connection has asked the portal before) and run once per
// press, each answer a desktop gives (GNOME 48's failure code with the shortcut bound, a
// refusal, a refusal sooner than a person answers asked again once, nothing bound), keys
// the user changes later; screenshots asked silently for the screen and through the
// dialog for a window or an area, the portal's picture deleted once read, and a picture
// the portal did not just write never touched.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "BuildTree.h"
#include "platform/HotKey.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/gnome/GnomeDesktop.h"

namespace {

QDBusMessage steer(const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                        QStringLiteral("/org/freedesktop/portal/desktop"),
                                                        QStringLiteral("org.brevio.StubPortal"), method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message);
}

const quint32 ctrlAlt = HotKey::controlMask | HotKey::altMask;

}  // namespace

Q_DECLARE_METATYPE(Platform::GlobalKey::Status)

class PortalTest : public QObject {
  Q_OBJECT

  QProcess stub;

 private Q_SLOTS:
  void initTestCase() {
    stub.setProcessChannelMode(QProcess::ForwardedChannels);
    stub.start(BuildTree::bin(QStringLiteral(STUB_PORTAL)), {});
    QVERIFY(stub.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.portal.Desktop")),
                             10000);
    // As Qt's platform theme does at start, on this process's shared connection, before
    // anything of Brevio's runs: the portal then knows that connection as no application.
    const QDBusMessage read = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"))
        << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme"));
    QCOMPARE(read.type(), QDBusMessage::ReplyMessage);
  }

  void cleanupTestCase() {
    stub.kill();
    stub.waitForFinished();
  }

  void theHotKeyIsBoundThroughGlobalShortcutsAndRunsOncePerPress() {
    QVERIFY(Portal::GlobalShortcut::isOffered());
    int runs = 0;
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [&] { ++runs; }), Platform::GlobalKey::Status::registered);
    QCOMPARE(steer(QStringLiteral("LastPreferredTrigger")).arguments().value(0).toString(),
             QStringLiteral("CTRL+ALT+s"));
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    QVERIFY(!key.canBind());  // nothing to offer: the portal holds it
    for (int press = 1; press <= 2; ++press) {
      steer(QStringLiteral("Press"), {QStringLiteral("summarize")});
      QTRY_COMPARE_WITH_TIMEOUT(runs, press, 5000);
    }
    steer(QStringLiteral("Press"), {QStringLiteral("another")});
    QTest::qWait(200);
    QCOMPARE(runs, 2);
  }

  void theApplicationIsNamedBeforeAnyRequest() {
    QCOMPARE(steer(QStringLiteral("RegisteredApp")).arguments().value(0).toString(),
             QStringLiteral("org.brevio.Brevio"));
    QCOMPARE(steer(QStringLiteral("RequestsBeforeRegister")).arguments().value(0).toInt(), 0);
  }

  void eachAnswerOfTheDesktop_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<Platform::GlobalKey::Status>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("requests");
    QTest::newRow("bound") << "bind" << Platform::GlobalKey::Status::registered << "Ctrl+Alt+S" << true << 1;
    QTest::newRow("bound, answered as failed")
        << "bind-as-failed" << Platform::GlobalKey::Status::registered << "Ctrl+Alt+S" << true << 1;
    QTest::newRow("turned down") << "refuse" << Platform::GlobalKey::Status::declined << "" << true << 1;
    QTest::newRow("turned down, answered as failed")
        << "refuse-as-failed" << Platform::GlobalKey::Status::declined << "" << true << 1;
    // Refused sooner than a person could: the desktop was not ready, and is asked again.
    QTest::newRow("refused at once, then bound")
        << "refuse-at-once-then-bind" << Platform::GlobalKey::Status::registered << "Ctrl+Alt+S" << true << 2;
    QTest::newRow("refused at once, twice")
        << "refuse-at-once" << Platform::GlobalKey::Status::declined << "" << true << 2;
    // Nothing bound, nobody asked: a custom shortcut can still be offered.
    QTest::newRow("nothing bound") << "nothing" << Platform::GlobalKey::Status::desktopOwned << "" << false << 1;
  }
  void eachAnswerOfTheDesktop() {
    QFETCH(QString, answer);
    QFETCH(Platform::GlobalKey::Status, status);
    QFETCH(QString, shown);
    QFETCH(bool, asked);
    QFETCH(int, requests);
    steer(QStringLiteral("SetBindAnswer"), {answer});
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [] {}), status);
    QCOMPARE(steer(QStringLiteral("BindCalls")).arguments().value(0).toInt(), requests);
    steer(QStringLiteral("SetBindAnswer"), {QStringLiteral("bind")});
    QCOMPARE(key.askedUser(), asked);
    if (status != Platform::GlobalKey::Status::desktopOwned) QCOMPARE(key.shortcutText(), shown);
  }

  void keysTheUserChangesLaterAreShown() {
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [] {}), Platform::GlobalKey::Status::registered);
    int changes = 0;
    key.onChanged([&] { ++changes; });
    steer(QStringLiteral("ChangeKeys"), {QStringLiteral("Press <Control><Alt>b")});
    QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 5000);
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+B"));
  }

  void screenshotsGoThroughThePortal_data() {
    QTest::addColumn<Platform::CaptureKind>("kind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("portalFileLeft");
    QTest::newRow("screen, silently") << Platform::CaptureKind::screen << "fresh" << false << true << false;
    QTest::newRow("window, in the dialog") << Platform::CaptureKind::window << "fresh" << true << true << false;
    QTest::newRow("area, in the dialog") << Platform::CaptureKind::area << "fresh" << true << true << false;
    QTest::newRow("area, cancelled") << Platform::CaptureKind::area << "cancel" << true << false << false;
    QTest::newRow("an old picture") << Platform::CaptureKind::screen << "old" << false << false << true;
  }
  void screenshotsGoThroughThePortal() {
    QFETCH(Platform::CaptureKind, kind);
    QFETCH(QString, answer);
    QFETCH(bool, interactive);
    QFETCH(bool, written);
    QFETCH(bool, portalFileLeft);
    const QString portalFile = QDir::homePath() + QStringLiteral("/Screenshot.png");
    QFile::remove(portalFile);
    steer(QStringLiteral("SetScreenshotFile"), {answer});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.png"));

    GnomeCapture capture(QStringLiteral("portal"));  // as without gnome-screenshot
    QVERIFY(capture.support(kind).available);
    capture.take(kind, {}, path, nullptr);
    QCOMPARE(steer(QStringLiteral("LastScreenshotInteractive")).arguments().value(0).toBool(), interactive);
    QCOMPARE(QFileInfo::exists(path), written);
    if (written) QCOMPARE(QImage(path).size(), QSize(320, 200));
    QCOMPARE(QFileInfo::exists(portalFile), portalFileLeft);
  }

  void aScreenshotTakenOnAWorkerThread() {
    // As the capture tab and the hot key take it: on a thread of its own, with the main
    // thread waiting.
    steer(QStringLiteral("SetScreenshotFile"), {QStringLiteral("fresh")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.png"));
    GnomeCapture capture(QStringLiteral("portal"));
    std::thread worker([&] { capture.take(Platform::CaptureKind::screen, {}, path, nullptr); });
    worker.join();
    QCOMPARE(QImage(path).size(), QSize(320, 200));
  }
};

QTEST_MAIN(PortalTest)
#include "test_portal.moc"
