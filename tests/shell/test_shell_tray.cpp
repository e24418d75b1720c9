// The tray application end to end, in a desktop with an XEmbed tray (trayer):
// the real brevio binary, driven with xdotool, read through its test probe.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

const QString noTextMessage = QStringLiteral("Select some text first, or copy it to the clipboard.");

}  // namespace

class TrayTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;
  QString answer;

  QRect popover() { return ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]); }

  bool openWithIcon() {
    if (shown(driver.probe())) return true;
    // Apart from any earlier click, so this one is not taken for a double click.
    QTest::qWait(500);
    ShellDriver::click(icon.center());
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }
  bool closeByDesktopClick() {
    ShellDriver::click(QPoint(300, 700));
    return driver.waitFor(hidden, 5000);
  }
  // An xterm running `sh -c script` under `title`; the shell's pid (it execs its last command).
  qint64 terminal(const QString& title, const QString& script, const QStringList& look = {}) {
    const QString pidFile = QDir::tempPath() + u'/' + title + QStringLiteral(".pid");
    QStringList args{QStringLiteral("-T"), title};
    args << look << QStringLiteral("-e") << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral("echo $$ > '%1'; %2").arg(pidFile, script);
    driver.startHelper(QStringLiteral("xterm"), args);
    ShellDriver::run(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), u'^' + title + u'$'});
    QTest::qWait(300);
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
  }
  // Moves the pointer to a point of the window titled `title`, relative to its top left corner.
  static void pointInto(const QString& title, QPoint at) {
    ShellDriver::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          u'^' + title + u'$', QStringLiteral("mousemove"), QStringLiteral("--window"),
                          QStringLiteral("%1"), QString::number(at.x()), QString::number(at.y())});
  }
  static bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }
  static QString primarySelection() {
    QByteArray out;
    ShellDriver::run(QStringLiteral("xsel"), {QStringLiteral("--primary"), QStringLiteral("--output")}, &out, 3000);
    return QString::fromUtf8(out);
  }
  static void clearPrimarySelection() {
    ShellDriver::run(QStringLiteral("xsel"), {QStringLiteral("--primary"), QStringLiteral("--clear")});
  }

 private Q_SLOTS:
  void initTestCase() {
    answer = ShellDriver::answer(QStringLiteral("answer"));
    QVERIFY(!answer.isEmpty());
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
  }

  void trayIconAppearsInTheTray() {
    const QJsonObject p = driver.probe();
    QVERIFY(p[u"tray"][u"available"].toBool());
    QCOMPARE(p[u"tray"][u"toolTip"].toString(), QStringLiteral("Brevio\nReady"));
    // trayer: 120 pixels at the top right of the screen, 28 high.
    const QRect screen = ShellDriver::screenGeometry();
    QVERIFY2(icon.top() >= 0 && icon.bottom() < 28 && icon.left() >= screen.width() - 120,
             qPrintable(QStringLiteral("icon at %1,%2").arg(icon.x()).arg(icon.y())));
    // Nothing opens at launch, and with the model in place no download starts.
    QVERIFY(hidden(p));
    QCOMPARE(p[u"model"][u"kind"].toString(), QStringLiteral("ready"));
    ShellDriver::screenshot(QStringLiteral("tray-icon"));
  }

  void clickingTheIconOpensThePopoverUnderIt() {
    ShellDriver::click(icon.center());
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    const QJsonObject p = driver.probe();
    const QRect r = ShellDriver::rect(p[u"popover"][u"geometry"]);
    QCOMPARE(r.size(), QSize(460, 640));
    // Hanging below the icon, inside the screen, as near the icon as the screen allows.
    QVERIFY2(r.top() > icon.bottom() && r.top() <= icon.bottom() + 10, qPrintable(QString::number(r.top())));
    QVERIFY(ShellDriver::screenGeometry().contains(r));
    QCOMPARE(r.right(), ShellDriver::screenGeometry().right());
    QVERIFY2(showsType(p, QStringLiteral("MainView")), qPrintable(QJsonDocument(p).toJson()));
    QVERIFY(!showsType(p, QStringLiteral("ModelSetupView")));
    QCOMPARE(ShellDriver::focusedWindow(), p[u"popover"][u"window"].toString().toULongLong());
    ShellDriver::screenshot(QStringLiteral("popover-main-view"));
  }

  void popoverIsKeptOutOfTheTaskBar() {
    QVERIFY(openWithIcon());
    const QString window = driver.probe()[u"popover"][u"window"].toString();
    QByteArray out;
    QCOMPARE(ShellDriver::run(QStringLiteral("xprop"), {QStringLiteral("-id"), window}, &out), 0);
    for (const char* expected :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE",
          "program specified minimum size: 460 by 640", "program specified maximum size: 460 by 640"})
      QVERIFY2(out.contains(expected), expected);
    // A utility window first, not a normal one: window switchers leave it out.
    QVERIFY2(out.contains("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"), out.constData());
  }

  void pressesOutsideCloseItPressesInsideDoNot_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("inside");
    QTest::newRow("left press inside") << 1 << true;
    QTest::newRow("right press inside") << 3 << true;
    QTest::newRow("left press on the desktop") << 1 << false;
    // The desktop's right click is openbox's menu: another application's window instead.
    QTest::newRow("right press in another application") << 3 << false;
  }
  void pressesOutsideCloseItPressesInsideDoNot() {
    QFETCH(int, button);
    QFETCH(bool, inside);
    BlankWindow other;
    if (!inside && button == 3) {
      other.setGeometry(100, 450, 300, 200);
      other.show();
      QVERIFY(QTest::qWaitForWindowExposed(&other));
    }
    QVERIFY(openWithIcon());
    const QRect r = popover();
    // Inside: the header, beside the title, where nothing reacts to a click.
    ShellDriver::click(inside ? QPoint(r.left() + 230, r.top() + 20) : QPoint(300, 600), button);
    if (inside) {
      QTest::qWait(600);
      QVERIFY(shown(driver.probe()));
    } else {
      SHELL_WAIT(driver, hidden(p), 5000);
    }
  }

  void theIconTogglesThePopoverAndRefocusesIt() {
    QVERIFY(openWithIcon());
    ShellDriver::click(icon.center());
    SHELL_WAIT(driver, hidden(p), 5000);
    ShellDriver::click(icon.center());
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    QCOMPARE(ShellDriver::focusedWindow(), driver.probe()[u"popover"][u"window"].toString().toULongLong());
  }

  // The chooser is a window of its own (the desktop's, through the portal, or Qt's
  // full-size dialog where there is none); the popover stays while it is up.
  void theFileChooserKeepsThePopover() {
    QVERIFY(openWithIcon());
    ShellDriver::click(
        ShellDriver::itemShowing(driver.probe(), QStringLiteral("Document"), QStringLiteral("Button")).center());
    QRect choose;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(choose = ShellDriver::itemShowing(driver.probe(), QStringLiteral("Choose File…"), QStringLiteral("Button")))
             .isEmpty(),
        5000);
    ShellDriver::click(choose.center());
    QByteArray found;
    auto chooser = [&found] {
      found.clear();
      ShellDriver::run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Choose a document$")},
                       &found, 3000);
      return found.trimmed().split('\n').value(0);
    };
    QByteArray window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = chooser()).isEmpty(), 15000);
    QByteArray geometry;
    ShellDriver::run(QStringLiteral("xdotool"),
                     {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)},
                     &geometry);
    const QRect popover = ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]);
    int width = 0, height = 0;
    for (const QByteArray& line : geometry.split('\n')) {
      if (line.startsWith("WIDTH=")) width = line.mid(6).toInt();
      if (line.startsWith("HEIGHT=")) height = line.mid(7).toInt();
    }
    QTest::qWait(500);
    ShellDriver::screenshot(QStringLiteral("file-chooser"));
    // A click in it keeps the popover; Escape closes only the chooser.
    ShellDriver::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                          QString::number(width / 2), QString::number(height / 2), QStringLiteral("click"),
                          QStringLiteral("1")});
    QTest::qWait(600);
    QVERIFY(shown(driver.probe()));
    QCOMPARE(ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]), popover);
    ShellDriver::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(window),
                          QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(chooser().isEmpty(), 5000);
    QTest::qWait(300);
    QVERIFY(shown(driver.probe()));
    // Wider than the popover, with room for its columns.
    QVERIFY2(width >= 600 && height >= 350, geometry.constData());
    ShellDriver::click(
        ShellDriver::itemShowing(driver.probe(), QStringLiteral("Clipboard"), QStringLiteral("Button")).center());
  }

  void hotKeySummarizesTheSelectionInATerminal() {
    const qint64 program =
        terminal(QStringLiteral("brevio-selection"),
                 QStringLiteral("printf 'Brevio keeps the summary on this computer\\n'; exec sleep 600"),
                 {QStringLiteral("-geometry"), QStringLiteral("60x6+60+300"), QStringLiteral("-fa"),
                  QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("11")});
    QVERIFY(alive(program));
    // Three clicks select the line (and the first closes the popover: a click elsewhere).
    pointInto(QStringLiteral("brevio-selection"), QPoint(30, 8));
    ShellDriver::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                          QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(primarySelection().trimmed(), QStringLiteral("Brevio keeps the summary on this computer"),
                              5000);
    SHELL_WAIT(driver, hidden(p), 5000);

    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && finished(p) && field(p, "output") == answer, 30000);
    const QJsonObject p = driver.probe();
    QCOMPARE(field(p, "sourceLabel"), QStringLiteral("Selected text"));
    QCOMPARE(field(p, "sourceText"), QStringLiteral("Brevio keeps the summary on this computer"));
    QCOMPARE(field(p, "tab"), QStringLiteral("Clipboard"));
    QVERIFY(p[u"state"][u"errorMessage"].isNull());
    QVERIFY2(texts(p).contains(QStringLiteral("Selected text")), qPrintable(texts(p)));
    QVERIFY(p[u"popover"][u"active"].toBool());
    // No Control-C reached the terminal: its program still runs.
    QVERIFY(alive(program));
    ShellDriver::screenshot(QStringLiteral("hotkey-selected-text"));
  }

  void hotKeyWhileThePopoverIsOpenKeepsItOpenAndFocused() {
    // A new selection, so that the flow's run shows; the click there closes the popover.
    pointInto(QStringLiteral("brevio-selection"), QPoint(30, 8));
    ShellDriver::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                          QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(primarySelection(), QStringLiteral("Brevio"), 5000);
    QVERIFY(openWithIcon());
    const quint64 window = driver.probe()[u"popover"][u"window"].toString().toULongLong();

    ShellDriver::pressHotKey();
    QElapsedTimer timer;
    timer.start();
    bool ran = false;
    while (timer.elapsed() < 15000) {
      const QJsonObject p = driver.probe();
      QVERIFY2(shown(p), "the popover closed during the flow");
      // The flow's end, not the summary's: how long that takes is the machine's load.
      ran = field(p, "sourceText") == QStringLiteral("Brevio") && !p[u"state"][u"hotkeyRunning"].toBool();
      if (ran) break;
      QTest::qWait(50);
    }
    QVERIFY(ran);
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    QCOMPARE(ShellDriver::focusedWindow(), window);
  }

  void hotKeyWithoutASelectionReadsTheActiveWindow() {
    clearPrimarySelection();
    // Partly under the open popover, which must be out of the way while the window is captured.
    terminal(QStringLiteral("brevio-window"),
             QStringLiteral("printf 'Quarterly revenue grew by twelve percent\\n'; exec sleep 600"),
             {QStringLiteral("-geometry"), QStringLiteral("44x6+560+160"), QStringLiteral("-fa"),
              QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("18"), QStringLiteral("-bg"),
              QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black")});
    ShellDriver::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^brevio-window$"), QStringLiteral("windowactivate"),
                          QStringLiteral("--sync")});
    QVERIFY(openWithIcon());
    ShellDriver::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^brevio-window$"), QStringLiteral("windowactivate"),
                          QStringLiteral("--sync")});
    ShellDriver::screenshot(QStringLiteral("hotkey-active-window-before"));
    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && finished(p) && field(p, "sourceLabel") == QStringLiteral("Active window"), 60000);
    const QJsonObject p = driver.probe();
    QCOMPARE(field(p, "sourceText"), QStringLiteral("Quarterly revenue grew by twelve percent"));
    QCOMPARE(field(p, "tab"), QStringLiteral("Capture"));
    QCOMPARE(field(p, "output"), answer);
    QVERIFY2(texts(p).contains(QStringLiteral("Active window")), qPrintable(texts(p)));
    QVERIFY(p[u"popover"][u"active"].toBool());
    ShellDriver::screenshot(QStringLiteral("hotkey-active-window"));
  }

  void hotKeyWithNothingToReadShowsWhatToDo() {
    QVERIFY(closeByDesktopClick());
    clearPrimarySelection();
    BlankWindow blank;
    blank.setTitle(QStringLiteral("brevio-blank"));
    blank.setGeometry(QRect(0, 0, 1280, 800).adjusted(40, 60, -40, -40));
    blank.show();
    blank.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&blank));
    QGuiApplication::clipboard()->setText(QStringLiteral("   \n  "));

    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, shown(p) && finished(p) && p[u"state"][u"errorMessage"].toString() == noTextMessage, 60000);
    const QJsonObject p = driver.probe();
    QCOMPARE(field(p, "status"), QString());
    QCOMPARE(field(p, "tab"), QStringLiteral("Clipboard"));
    QVERIFY2(texts(p).contains(noTextMessage), qPrintable(texts(p)));
    ShellDriver::screenshot(QStringLiteral("hotkey-nothing-to-read"));
    // The clipboard is as it was.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("   \n  "));
  }

  void aSecondLaunchShowsTheFirstOnesPopover() {
    QVERIFY(closeByDesktopClick());
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(BuildTree::bin(QStringLiteral("brevio")), {});
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    QCOMPARE(driver.app()->state(), QProcess::Running);
  }

  void startAtLoginFromTheTrayMenu() {
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/autostart/" BREVIO_APP_ID ".desktop");
    QVERIFY(!QFile::exists(entry));
    // The menu's second item, checked and then unchecked.
    for (const bool wanted : {true, false}) {
      ShellDriver::click(icon.center(), 3);
      QTest::qWait(500);
      if (!wanted) ShellDriver::screenshot(QStringLiteral("tray-menu-start-at-login"));
      ShellDriver::xdotool(
          {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
      QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(entry), wanted, 5000);
    }
  }

  void quitFromTheTrayMenu() {
    ShellDriver::click(icon.center(), 3);
    QTest::qWait(500);
    ShellDriver::screenshot(QStringLiteral("tray-menu"));
    // The menu's last item.
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    QVERIFY(driver.waitForExit(10000));
    QCOMPARE(driver.app()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.app()->exitCode(), 0);
    QVERIFY(!QFile::exists(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                           QStringLiteral("/" BREVIO_APP_ID ".socket")));
  }
};

QTEST_MAIN(TrayTest)
#include "test_shell_tray.moc"
