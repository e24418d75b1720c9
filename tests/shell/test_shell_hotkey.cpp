// The hot key end to end, in a desktop with a tray (run on each window manager and panel
// the placement test runs on): a combination another program holds is said in the footer
// and the tray's tooltip and is taken once that program has gone; the text the key reads
// belongs to the window in front.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

const QString inUse = QStringLiteral("Keyboard shortcut: Ctrl+Alt+S is in use by another program");
const QString hint = QStringLiteral("Keyboard shortcut: Ctrl+Alt+S  \u00b7  captures selection or window");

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
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }
  bool closeByDesktopClick() {
    ShellDriver::click(QPoint(640, 780));
    return driver.waitFor(hidden, 5000);
  }
  static QString primarySelection() {
    QByteArray out;
    ShellDriver::run(QStringLiteral("xsel"), {QStringLiteral("--primary"), QStringLiteral("--output")}, &out, 3000);
    return QString::fromUtf8(out);
  }
  // A Qt window of another program showing `text` large, in front; its X window id.
  quint64 textWindow(const QString& text) {
    QProcess* window = driver.startHelper(BuildTree::bin(QStringLiteral(SHELL_TEXT_WINDOW)),
                                          {QStringLiteral("--size"), QStringLiteral("760x220"),
                                           QStringLiteral("--point-size"), QStringLiteral("18"), text});
    if (!window->waitForReadyRead(20000)) return 0;
    const QString id = QString::fromLatin1(window->readLine().trimmed());
    ShellDriver::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    return id.toULongLong();
  }

 private Q_SLOTS:
  void initTestCase() {
    // The other program takes the key before Brevio starts.
    holder = driver.startHelper(BuildTree::bin(QStringLiteral(SHELL_KEY_HOLDER)), {});
    QVERIFY(holder->waitForReadyRead(10000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool(), 10000);
    // Also where the tray keeps the icon's place to itself (a StatusNotifierItem host).
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = driver.trayIcon()).isEmpty(), 10000);
  }

  void aKeyHeldByAnotherProgramIsSaid() {
    QJsonObject p = driver.probe();
    QCOMPARE(field(p, "hotKeyStatus"), QStringLiteral("inUse"));
    QCOMPARE(p[u"tray"][u"toolTip"].toString(), QStringLiteral("Brevio\nReady\n") + inUse);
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
    QCOMPARE(p[u"tray"][u"toolTip"].toString(), QStringLiteral("Brevio\nReady"));

    // And the key works: the flow runs and opens the popover.
    QVERIFY(closeByDesktopClick());
    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && flowEnded(p), 60000);
  }

  // A selection made earlier in a program now behind (xsel keeps it, with no window
  // of its own) is not what the user means: the window in front is read instead.
  void aSelectionLeftInAnotherProgramIsNotRead() {
    QVERIFY(closeByDesktopClick());
    const QString stale = QStringLiteral("Stale words selected an hour ago");
    QProcess* xsel = driver.startHelper(
        QStringLiteral("xsel"), {QStringLiteral("--nodetach"), QStringLiteral("--primary"), QStringLiteral("--input")});
    xsel->write(stale.toUtf8());
    xsel->closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(primarySelection(), stale, 5000);

    const QString text = QStringLiteral("Quarterly revenue grew by twelve percent");
    const quint64 window = textWindow(text);
    QVERIFY(window);
    QCOMPARE(ShellDriver::focusedWindow(), window);
    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && flowEnded(p) && !field(p, "sourceLabel").isEmpty(), 60000);
    const QJsonObject p = driver.probe();
    QCOMPARE(field(p, "sourceLabel"), QStringLiteral("Active window"));
    QCOMPARE(field(p, "sourceText"), text);
    QCOMPARE(field(p, "tab"), QStringLiteral("Capture"));
    QCOMPARE(primarySelection(), stale);  // read from nowhere, changed by nobody
  }

  // The selection of the Qt editor in front is the user's pick, though Qt holds it
  // through a hidden window of its own.
  void aSelectionInTheQtEditorInFrontIsRead() {
    QVERIFY(closeByDesktopClick());
    const QString text = QStringLiteral("Margaret approved the library budget on Thursday");
    QProcess* editor = driver.startHelper(BuildTree::bin(QStringLiteral(SHELL_CLIP_HELPER)),
                                          {QStringLiteral("copier"), QStringLiteral("brevio-editor"), text});
    QVERIFY(editor->waitForReadyRead(15000));
    ShellDriver::xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                          QStringLiteral("^brevio-editor$"), QStringLiteral("windowactivate"),
                          QStringLiteral("--sync")});
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    QTRY_COMPARE_WITH_TIMEOUT(primarySelection(), text, 5000);
    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && flowEnded(p) && field(p, "sourceText") == text, 30000);
    QCOMPARE(field(driver.probe(), "sourceLabel"), QStringLiteral("Selected text"));
    QCOMPARE(field(driver.probe(), "tab"), QStringLiteral("Clipboard"));
  }
};

QTEST_MAIN(HotKeyShellTest)
#include "test_shell_hotkey.moc"
