// The global key grab on a real X server: Control-Alt-S fires once, on release,
// whatever the lock keys, never for auto-repeat; a combination another client
// holds stays silent.
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>
#include <memory>

#include "OtherClient.h"
#include "TestDesktop.h"
#include "platform/HotKey.h"

namespace {

void xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
}

// Counts the key presses of S that reach this process on the root window (auto-repeat shows as several).
class PressCounter : public QAbstractNativeEventFilter {
 public:
  int presses = 0;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* bytes = static_cast<const unsigned char*>(message);
    if ((bytes[0] & 0x7f) == 2) ++presses;  // KeyPress
    return false;
  }
};

class KeyWindow : public QRasterWindow {
 public:
  int keys = 0;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_S) ++keys;
  }
};

}  // namespace

class HotKeyTest : public QObject {
  Q_OBJECT

  int fired = 0;

  HotKey::Status registerCounting() {
    return HotKey::registerHotKey(theDesktop->desktop->globalKey(), HotKey::keySymS,
                                  HotKey::controlMask | HotKey::altMask, [this] { ++fired; });
  }

 private Q_SLOTS:
  void init() { fired = 0; }

  void firesOnReleaseNotOnPress() {
    QCOMPARE(registerCounting(), HotKey::Status::registered);
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+s")});
    QTest::qWait(300);
    QCOMPARE(fired, 0);
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+s")});
    QTRY_COMPARE(fired, 1);
    QTest::qWait(300);
    QCOMPARE(fired, 1);
  }

  void otherCombinationsDoNotFire_data() {
    QTest::addColumn<QString>("keys");
    QTest::newRow("S alone") << QStringLiteral("s");
    QTest::newRow("Control-S") << QStringLiteral("ctrl+s");
    QTest::newRow("Alt-S") << QStringLiteral("alt+s");
    QTest::newRow("Control-Alt-D") << QStringLiteral("ctrl+alt+d");
    QTest::newRow("Control-Alt-Shift-S") << QStringLiteral("ctrl+alt+shift+s");
  }
  void otherCombinationsDoNotFire() {
    QFETCH(QString, keys);
    QCOMPARE(registerCounting(), HotKey::Status::registered);
    xdotool({QStringLiteral("key"), keys});
    QTest::qWait(300);
    QCOMPARE(fired, 0);
  }

  void firesWhateverTheLockKeys_data() {
    QTest::addColumn<QStringList>("locks");
    QTest::newRow("CapsLock") << QStringList{QStringLiteral("Caps_Lock")};
    QTest::newRow("NumLock") << QStringList{QStringLiteral("Num_Lock")};
    QTest::newRow("CapsLock and NumLock") << QStringList{QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")};
  }
  void firesWhateverTheLockKeys() {
    QFETCH(QStringList, locks);
    QCOMPARE(registerCounting(), HotKey::Status::registered);
    for (const QString& lock : locks) xdotool({QStringLiteral("key"), lock});
    const OtherClient observer;
    const unsigned expected = (locks.contains(QStringLiteral("Caps_Lock")) ? OtherClient::capsLock : 0u) |
                              (locks.contains(QStringLiteral("Num_Lock")) ? OtherClient::numLock : 0u);
    QCOMPARE(observer.modifierState() & (OtherClient::capsLock | OtherClient::numLock), expected);
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+s")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+s")});
    QTRY_COMPARE(fired, 1);
    for (const QString& lock : locks) xdotool({QStringLiteral("key"), lock});
  }

  void autoRepeatFiresOnce() {
    QCOMPARE(registerCounting(), HotKey::Status::registered);
    QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")});
    PressCounter counter;
    qApp->installNativeEventFilter(&counter);
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+s")});
    QTest::qWait(1500);
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+s")});
    QTest::qWait(500);
    qApp->removeNativeEventFilter(&counter);
    if (counter.presses < 2) QSKIP("the X server did not repeat the held key");
    QCOMPARE(fired, 1);
  }

  void firesWhileOurOwnWindowHasTheFocus() {
    QCOMPARE(registerCounting(), HotKey::Status::registered);
    KeyWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+s")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+s")});
    QTRY_COMPARE(fired, 1);
    QCOMPARE(window.keys, 0);
  }

  void aLaterRegistrationReplacesTheAction() {
    int first = 0, second = 0;
    QCOMPARE(HotKey::registerHotKey(theDesktop->desktop->globalKey(), HotKey::keySymS,
                                    HotKey::controlMask | HotKey::altMask, [&] { ++first; }),
             HotKey::Status::registered);
    QCOMPARE(HotKey::registerHotKey(theDesktop->desktop->globalKey(), HotKey::keySymS,
                                    HotKey::controlMask | HotKey::altMask, [&] { ++second; }),
             HotKey::Status::registered);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    QTRY_COMPARE(second, 1);
    QTest::qWait(200);
    QCOMPARE(first, 0);
  }

  void aCombinationHeldByAnotherClientStaysSilent() {
    // Our earlier grabs go first, so the other client can take the combination.
    QCOMPARE(HotKey::registerHotKey(theDesktop->desktop->globalKey(), HotKey::keySymS,
                                    HotKey::controlMask | HotKey::shiftMask, [] {}),
             HotKey::Status::registered);
    auto other = std::make_unique<OtherClient>();
    QVERIFY(other->connected());
    other->grabControlAltS();

    QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    static QStringList* sink = nullptr;
    sink = &messages;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) { sink->append(message); });
    const HotKey::Status status = registerCounting();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    QTest::qWait(400);
    qInstallMessageHandler(previous);
    QCOMPARE(status, HotKey::Status::inUse);
    QCOMPARE(fired, 0);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));

    // Once the other client lets go, registering again works.
    other.reset();
    QCOMPARE(registerCounting(), HotKey::Status::registered);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    QTRY_COMPARE(fired, 1);
  }
};

BREVIO_DESKTOP_TEST_MAIN(HotKeyTest)
#include "test_hotkey.moc"
