// A new IceWM user's hot key: IceWM's own default keys bind Alt+Ctrl+S, so the footer
// says it is in use; the user records another combination in the popover, which works at
// once and still after a restart; a binding the user makes in IceWM's keys file for
// `brevio --hotkey` is the hot key, and the footer shows it instead of "in use".
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "ShellDriver.h"

namespace {

const QString inUse = QStringLiteral("Keyboard shortcut: Ctrl+Alt+S is in use by another program");
const QString tail = QStringLiteral("  \u00b7  captures selection or window");

}  // namespace

class IceWmTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ShellDriver> driver;

  bool start() {
    driver = std::make_unique<ShellDriver>();
    if (!driver->launch()) return false;
    return driver->waitFor([](const QJsonObject& p) { return p[u"tray"][u"visible"].toBool(); }, 10000);
  }
  bool open() {
    if (shown(driver->probe())) return true;
    QRect icon;
    for (int i = 0; i < 100 && (icon = driver->trayIcon()).isEmpty(); ++i) QTest::qWait(100);
    if (icon.isEmpty()) return false;
    QTest::qWait(500);  // apart from any earlier click: not a double click
    ShellDriver::click(icon.center());
    return driver->waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }
  bool clickText(const QString& text) {
    const QRect item = ShellDriver::itemShowing(driver->probe(), text);
    if (item.isEmpty()) return false;
    ShellDriver::click(item.center());
    return true;
  }
  bool quit() {
    if (!open() || !clickText(QStringLiteral("Quit"))) return false;
    return driver->waitForExit(15000);
  }

 private Q_SLOTS:
  void initTestCase() {
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(start());
  }

  void icewmsOwnKeysHoldTheDefault() {
    const QJsonObject p = driver->probe();
    QCOMPARE(field(p, "hotKeyStatus"), QStringLiteral("inUse"));
    QVERIFY(open());
    SHELL_WAIT(*driver, showsText(p, inUse), 5000);
    ShellDriver::screenshot(QStringLiteral("icewm-in-use"));
  }

  // A taken combination is refused and said; a free one is the hot key from then on.
  void theUserRecordsAnotherCombination() {
    QVERIFY(open());
    QVERIFY(clickText(QStringLiteral("Change\u2026")));
    SHELL_WAIT(*driver, showsText(p, QStringLiteral("Press the new shortcut (Esc cancels)")), 5000);
    ShellDriver::screenshot(QStringLiteral("icewm-recording"));
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    SHELL_WAIT(*driver,
               field(p, "errorMessage") == u"Ctrl+Alt+S is in use by another program. Try another combination." &&
                   field(p, "hotKeyStatus") == u"inUse",
               5000);
    QVERIFY(clickText(QStringLiteral("Change\u2026")));
    SHELL_WAIT(*driver, showsText(p, QStringLiteral("Press the new shortcut (Esc cancels)")), 5000);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")});
    SHELL_WAIT(*driver,
               field(p, "hotKeyStatus") == u"registered" && field(p, "hotKeyText") == u"Ctrl+Alt+K" &&
                   showsText(p, QStringLiteral("Keyboard shortcut: Ctrl+Alt+K") + tail) &&
                   field(p, "errorMessage").isEmpty(),
               5000);
    ShellDriver::screenshot(QStringLiteral("icewm-recorded"));
    // It runs the hot key's flow: nothing selected, the popover comes back with what it read.
    ShellDriver::click(QPoint(640, 400));
    SHELL_WAIT(*driver, hidden(p), 5000);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")});
    SHELL_WAIT(*driver, shown(p), 20000);
  }

  void theRecordedKeySurvivesARestart() {
    QVERIFY(quit());
    QVERIFY(start());
    SHELL_WAIT(*driver, field(p, "hotKeyStatus") == u"registered" && field(p, "hotKeyText") == u"Ctrl+Alt+K", 10000);
    QVERIFY(open());
    SHELL_WAIT(*driver, showsText(p, QStringLiteral("Keyboard shortcut: Ctrl+Alt+K") + tail), 5000);
  }

  // The user's own IceWM binding for `brevio --hotkey` is the hot key: its keys are shown,
  // not "in use". (The recorded key is forgotten first: Ctrl+Alt+S is asked for again.)
  void anIceWmBindingOfTheHotKeyCounts() {
    QVERIFY(quit());
    const QString config = QDir::homePath() + QStringLiteral("/.icewm");
    QVERIFY(QDir().mkpath(config));
    // The user's keys file, as IceWM's manual suggests: its own defaults, and one line more.
    QFile defaults(QStringLiteral("/usr/share/icewm/keys"));
    QVERIFY(defaults.open(QIODevice::ReadOnly));
    QFile keys(config + QStringLiteral("/keys"));
    QVERIFY(keys.open(QIODevice::WriteOnly));
    keys.write(defaults.readAll() + "\nkey \"Super+b\"            brevio --hotkey\n");
    keys.close();
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Brevio/Brevio.conf"));
    QCOMPARE(ShellDriver::run(QStringLiteral("icewm"), {QStringLiteral("--restart")}), 0);
    QTest::qWait(1500);  // the restarted IceWM has read its files and grabbed its keys
    QVERIFY(start());
    SHELL_WAIT(*driver, field(p, "hotKeyStatus") == u"desktopOwned" && field(p, "hotKeyText") == u"Super+B", 10000);
    QVERIFY(open());
    SHELL_WAIT(*driver, showsText(p, QStringLiteral("Keyboard shortcut: Super+B") + tail) && !showsText(p, inUse),
               5000);
    ShellDriver::screenshot(QStringLiteral("icewm-own-binding"));
  }
};

QTEST_MAIN(IceWmTest)
#include "test_shell_icewm.moc"
