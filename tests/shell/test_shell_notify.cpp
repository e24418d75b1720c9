// What ends while the popover is closed reaches the user through the desktop's
// notification service: here dunst, a real org.freedesktop.Notifications daemon on the
// test's own session bus. A finished summary is posted with its "Copy" action (which
// puts the summary on the clipboard); with the popover open nothing is posted.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "ShellDriver.h"

namespace {

QByteArray dunstctl(const QStringList& arguments) {
  QByteArray out;
  ShellDriver::run(QStringLiteral("dunstctl"), arguments, &out);
  return out.trimmed();
}
int displayed() { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt(); }

}  // namespace

class NotifyTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;

  bool open() {
    if (shown(driver.probe())) return true;
    QTest::qWait(500);
    ShellDriver::click(icon.center());
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }

 private Q_SLOTS:
  void initTestCase() {
    driver.startHelper(QStringLiteral("dunst"), {});
    QTRY_VERIFY_WITH_TIMEOUT(dunstctl({QStringLiteral("is-paused")}) == "false", 10000);
    ShellDriver::installModel(QStringLiteral("slow"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
  }

  void aSummaryFinishedWhileClosedIsPostedWithCopy() {
    QString text;
    while (text.size() < 700) text += QStringLiteral("The launch moves to May and Dana reviews the budget. ");
    QProcess clip;
    clip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    QVERIFY(clip.waitForStarted());
    clip.write(text.toUtf8());
    clip.closeWriteChannel();
    QVERIFY(clip.waitForFinished(5000));

    QVERIFY(open());
    ShellDriver::click(ShellDriver::itemShowing(driver.probe(), QStringLiteral("Use Clipboard")).center());
    SHELL_WAIT(driver, working(p), 10000);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    SHELL_WAIT(driver, !shown(p), 10000);
    QCOMPARE(displayed(), 0);
    SHELL_WAIT(driver, !working(p), 120000);
    const QString output = driver.probe()[u"state"][u"output"].toString();
    QVERIFY(!output.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 10000);
    ShellDriver::screenshot(QStringLiteral("notification-summary"));

    // The notification's action: the summary on the clipboard.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QByteArray now;
          ShellDriver::run(QStringLiteral("xclip"),
                           {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &now);
          return QString::fromUtf8(now) == output;
        }(),
        10000);
    dunstctl({QStringLiteral("close-all")});
    QTRY_COMPARE_WITH_TIMEOUT(displayed(), 0, 5000);
  }

  void nothingIsPostedWithThePopoverOpen() {
    QVERIFY(open());
    ShellDriver::click(ShellDriver::itemShowing(driver.probe(), QStringLiteral("Summarize")).center());
    SHELL_WAIT(driver, working(p), 10000);
    SHELL_WAIT(driver, !working(p), 120000);
    QVERIFY(shown(driver.probe()));
    QTest::qWait(1000);
    QCOMPARE(displayed(), 0);
  }
};

QTEST_MAIN(NotifyTest)
#include "test_shell_notify.moc"
