// The hot key end to end, in a desktop with an XEmbed tray: a combination another
// program holds is said in the footer and the tray's tooltip and is taken once that
// program has gone; the text the key reads belongs to the window in front.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "ShellDriver.h"

namespace {

const QString inUse = QStringLiteral("Hotkey: Ctrl+Alt+S is in use by another program");
const QString hint = QStringLiteral("Hotkey: Ctrl+Alt+S  \u00b7  captures selection or window");

bool shown(const QJsonObject& p) { return p[u"popover"][u"visible"].toBool(); }
bool hidden(const QJsonObject& p) { return !p[u"popover"][u"visible"].toBool(); }
QString field(const QJsonObject& p, const char* name) { return p[u"state"][QLatin1String(name)].toString(); }
bool finished(const QJsonObject& p) {
  return !p[u"state"][u"hotkeyRunning"].toBool() && !p[u"state"][u"isWorking"].toBool();
}
bool showsText(const QJsonObject& p, const QString& text) {
  return p[u"popover"][u"texts"].toArray().contains(QJsonValue(text));
}

}  // namespace

class HotKeyShellTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QProcess* holder = nullptr;
  QRect icon;

  bool openWithIcon() {
    if (shown(driver.probe())) return true;
    QTest::qWait(500);  // apart from any earlier click: not a double click
    ShellDriver::click(icon.center());
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 5000);
  }
  bool closeByDesktopClick() {
    ShellDriver::click(QPoint(640, 780));
    return driver.waitFor(hidden, 5000);
  }

 private Q_SLOTS:
  void initTestCase() {
    // The other program takes the key before Brevio starts.
    holder = driver.startHelper(QStringLiteral(SHELL_KEY_HOLDER), {});
    QVERIFY(holder->waitForReadyRead(10000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
  }

  void aKeyHeldByAnotherProgramIsSaid() {
    QJsonObject p = driver.probe();
    QCOMPARE(field(p, "hotKeyStatus"), QStringLiteral("inUse"));
    QCOMPARE(p[u"tray"][u"toolTip"].toString(), QStringLiteral("Brevio\n") + inUse);
    QVERIFY(openWithIcon());
    // Opening tried the key again; the other program still has it.
    p = driver.probe();
    QCOMPARE(field(p, "hotKeyStatus"), QStringLiteral("inUse"));
    QVERIFY2(showsText(p, inUse), qPrintable(QJsonDocument(p[u"popover"][u"texts"].toArray()).toJson()));
    QVERIFY(!showsText(p, hint));
    ShellDriver::screenshot(QStringLiteral("hotkey-in-use"));
    // The key does nothing of ours: the popover closed stays closed.
    QVERIFY(closeByDesktopClick());
    ShellDriver::pressHotKey();
    QTest::qWait(600);
    QVERIFY(hidden(driver.probe()));
  }

  void theKeyIsTakenOnceTheOtherProgramHasGone() {
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(5000));
    QCOMPARE(holder->exitCode(), 0);
    // Nothing has asked again yet.
    QCOMPARE(field(driver.probe(), "hotKeyStatus"), QStringLiteral("inUse"));

    QVERIFY(openWithIcon());
    SHELL_WAIT(driver, field(p, "hotKeyStatus") == QStringLiteral("registered") && showsText(p, hint), 5000);
    const QJsonObject p = driver.probe();
    QVERIFY(!showsText(p, inUse));
    QCOMPARE(p[u"tray"][u"toolTip"].toString(), QStringLiteral("Brevio"));

    // And the key works: the flow runs and opens the popover.
    QVERIFY(closeByDesktopClick());
    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && finished(p), 60000);
  }
};

QTEST_MAIN(HotKeyShellTest)
#include "test_shell_hotkey.moc"
