// The tray application on a desktop without a tray: it still runs, shows its
// popover centred at launch and at every further launch, and the hot key works.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

QRect centred() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  return {area.left() + (area.width() - 460) / 2, area.top() + (area.height() - 640) / 2, 460, 640};
}

}  // namespace

class NoTrayTest : public QObject {
  Q_OBJECT

  ShellDriver driver;

 private Q_SLOTS:
  void initTestCase() {
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
  }

  void thePopoverOpensCentredAtLaunch() {
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 10000);
    const QJsonObject p = driver.probe();
    QVERIFY(!p[u"tray"][u"available"].toBool());
    QCOMPARE(ShellDriver::rect(p[u"popover"][u"geometry"]), centred());
    QCOMPARE(ShellDriver::focusedWindow(), p[u"popover"][u"window"].toString().toULongLong());
    ShellDriver::screenshot(QStringLiteral("no-tray-launch"));
  }

  void aPressOutsideClosesIt() {
    ShellDriver::click(QPoint(100, 700));
    SHELL_WAIT(driver, hidden(p), 5000);
  }

  void everyFurtherLaunchShowsItAgain() {
    for (int launch = 0; launch < 2; ++launch) {
      QProcess again;
      again.setProcessChannelMode(QProcess::ForwardedChannels);
      again.start(BuildTree::bin(QStringLiteral("brevio")), {});
      QTRY_COMPARE_WITH_TIMEOUT(again.state(), QProcess::NotRunning, 15000);
      QCOMPARE(again.exitCode(), 0);
      SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
      QCOMPARE(ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]), centred());
      ShellDriver::click(QPoint(100, 700));
      SHELL_WAIT(driver, hidden(p), 5000);
    }
  }

  void theHotKeyFallsBackToTheClipboard() {
    BlankWindow blank;
    blank.setTitle(QStringLiteral("brevio-blank"));
    blank.setGeometry(40, 40, 600, 400);
    blank.show();
    blank.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&blank));
    const QString notes = QStringLiteral("  Notes from Monday:\r\nship the beta on Friday.  \n");
    QGuiApplication::clipboard()->setText(notes);

    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && finished(p) && !field(p, "output").isEmpty(), 60000);
    const QJsonObject p = driver.probe();
    QCOMPARE(field(p, "sourceLabel"), QStringLiteral("Clipboard"));
    QCOMPARE(field(p, "sourceText"), QStringLiteral("Notes from Monday:\nship the beta on Friday."));
    QCOMPARE(field(p, "output"), ShellDriver::answer(QStringLiteral("answer")));
    QCOMPARE(field(p, "status"), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), notes);
    ShellDriver::screenshot(QStringLiteral("no-tray-hotkey-clipboard"));
  }

  void quitInTheFooterEndsIt() {
    const QJsonObject p = driver.probe();
    const QRect quit = ShellDriver::itemShowing(p, QStringLiteral("Quit"));
    QVERIFY2(!quit.isEmpty(), qPrintable(QJsonDocument(p[u"popover"][u"items"].toArray()).toJson()));
    ShellDriver::click(quit.center());
    if (!driver.waitForExit(10000)) {
      QFAIL(qPrintable(
          QStringLiteral("still running after a click at %1,%2").arg(quit.center().x()).arg(quit.center().y())));
    }
    QCOMPARE(driver.app()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.app()->exitCode(), 0);
    QVERIFY(!QFile::exists(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                           QStringLiteral("/" BREVIO_APP_ID ".socket")));
  }

  // What a desktop's own shortcut runs: with none running it starts Brevio and runs the
  // flow once it is up; with one running it hands the flow over to it.
  void brevioHotkeyStartsBrevioOrHandsTheFlowOver() {
    BlankWindow blank;
    blank.setGeometry(40, 40, 600, 400);
    blank.show();
    blank.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&blank));
    QGuiApplication::clipboard()->setText(QStringLiteral("first words"));
    QVERIFY(driver.launch(QString(), {}, {QStringLiteral("--hotkey")}));
    // The flow has ended once its text is in place (the summary it starts may still run).
    SHELL_WAIT(driver, shown(p) && !p[u"state"][u"hotkeyRunning"].toBool() && field(p, "sourceText") == u"first words",
               20000);
    QCOMPARE(field(driver.probe(), "sourceLabel"), QStringLiteral("Clipboard"));

    ShellDriver::click(QPoint(100, 700));
    SHELL_WAIT(driver, hidden(p), 5000);
    blank.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&blank));
    QGuiApplication::clipboard()->setText(QStringLiteral("second words"));
    QCOMPARE(ShellDriver::run(BuildTree::bin(QStringLiteral("brevio")), {QStringLiteral("--hotkey")}), 0);
    SHELL_WAIT(driver, shown(p) && !p[u"state"][u"hotkeyRunning"].toBool() && field(p, "sourceText") == u"second words",
               20000);
  }
};

QTEST_MAIN(NoTrayTest)
#include "test_shell_notray.moc"
