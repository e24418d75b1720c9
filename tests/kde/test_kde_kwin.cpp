// KDE Plasma in a headless kwin_wayland: the hot key registered with the shortcut daemon
// KWin hosts (KWin takes no keys from outside here, so the press is the daemon's own
// invokeShortcut); Spectacle's captures of the front window and the screen read back by
// text recognition; the area selection's command (it waits for a person) against a
// stand-in program; a missing Spectacle named in the message.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../capture/WordMatch.h"
#include "../support/CancelledCapture.h"
#include "../support/TestDesktop.h"
#include "BuildTree.h"
#include "core/AppError.h"
#include "platform/Desktop.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/kde/KdeDesktop.h"
#include "sources/ScreenGrab.h"

namespace {

const QString windowText = QStringLiteral("Quarterly revenue grew steadily across every northern region");

// KWin offers its screenshot interface only when it composites with OpenGL: Debian 12's
// KWin 5 does so here, Debian 13's KWin 6 has no GPU device here and draws in software.
bool kwinOffersScreenshots() {
  QProcess introspect;
  introspect.start(QStringLiteral("gdbus"),
                   {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("-d"),
                    QStringLiteral("org.kde.KWin"), QStringLiteral("-o"), QStringLiteral("/org/kde/KWin/ScreenShot2")});
  introspect.waitForFinished(10000);
  return introspect.readAllStandardOutput().contains("interface org.kde.KWin.ScreenShot2");
}

}  // namespace

class KdeKWinTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QCOMPARE((*theDesktop->desktop).name(), QStringLiteral("KDE Plasma"));
    if (QStandardPaths::findExecutable(QStringLiteral("spectacle")).isEmpty())
      QSKIP("spectacle is not installed (kde-spectacle)");
  }

  void theHotKeyRegistersWithKWinsShortcutDaemon() {
    int runs = 0;
    QCOMPARE((*theDesktop->desktop)
                 .globalKey()
                 .registerKey(HotKey::keySymS, HotKey::controlMask | HotKey::altMask, [&] { ++runs; }),
             Platform::GlobalKey::Status::registered);
    QCOMPARE((*theDesktop->desktop).globalKey().shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    QDBusMessage press = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/brevio"),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
    press << QStringLiteral("summarize");
    QCOMPARE(QDBusConnection::sessionBus().call(press).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
  }

  void spectacleReadsTheFrontWindowAndTheScreen_data() {
    QTest::addColumn<ScreenGrab::Kind>("kind");
    QTest::newRow("window") << ScreenGrab::Kind::window;
    QTest::newRow("screen") << ScreenGrab::Kind::screen;
  }
  // Where KWin takes no screenshots, the capture says so before Spectacle runs (it would write nothing).
  void spectacleReadsTheFrontWindowAndTheScreen() {
    QFETCH(ScreenGrab::Kind, kind);
    if (!kwinOffersScreenshots()) {
      QVERIFY(!ScreenGrab::isAvailable(desktopCapture(), kind));
      try {
        ScreenGrab::captureText(desktopCapture(), kind);
        QFAIL("a capture without KWin's screenshots gave a text");
      } catch (const AppError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), Platform::DesktopTexts::kwinTakesNoScreenshots());
      }
      QVERIFY(QDir::temp().entryList({QStringLiteral("brevio-*")}).isEmpty());
      return;
    }
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(BuildTree::bin(QStringLiteral(CAPTURE_TEXT_WINDOW)),
                 {QStringLiteral("--point-size"), QStringLiteral("16"), windowText});
    QVERIFY(window.waitForReadyRead(15000));
    QTest::qWait(400);  // activated and painted
    QString text;
    try {
      text = ScreenGrab::captureText(desktopCapture(), kind);
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    window.kill();
    window.waitForFinished();
    QVERIFY2(wordsRight(windowText, text) >= 0.8, qPrintable(text));
    QVERIFY(QDir::temp().entryList({QStringLiteral("brevio-*")}).isEmpty());
  }

  void anAreaSelectionRunsSpectacleAndMayBeCancelled() {
    const CancelledCapture capture = CancelledCapture::run(QStringLiteral("spectacle"));
    QCOMPARE(capture.message, QStringLiteral("Capture cancelled."));
    const QStringList& got = capture.arguments;
    QCOMPARE(got.mid(0, 4), (QStringList{"-b", "-n", "-r", "-o"}));
    QCOMPARE(got.size(), 5);
    QVERIFY(got[4].startsWith(QDir::tempPath() + QStringLiteral("/brevio-")));
  }

  void withoutSpectacleTheMessageSaysWhatToInstall() {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    KdeCapture capture({});
    const Platform::Support support = capture.support(Platform::CaptureKind::screen);
    qputenv("PATH", path);
    QVERIFY(!support.available);
    QCOMPARE(support.message, Platform::DesktopTexts::captureMissing(Platform::DesktopFamily::kde));
    QVERIFY(support.message.contains(u"kde-spectacle"));
  }
};

BREVIO_DESKTOP_TEST_MAIN(KdeKWinTest)
#include "test_kde_kwin.moc"
