// The tray application end to end on a headless sway desktop (with-sway): the real
// brevio binary on Wayland, driven through the tray watcher, sway's own key bindings,
// wtype's virtual keyboard and a virtual pointer, and read through its test probe. The
// other applications are Qt windows: this process's own (exposed over AT-SPI) and
// children of it that are not.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

// The probe's state and popover flags, without the popover's items.
QString compact(const QJsonObject& p) {
  QJsonObject brief{{"state", p[u"state"]}, {"visible", shown(p)}, {"active", p[u"popover"][u"active"]}};
  return QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Compact));
}

// As SHELL_WAIT, telling the state alone.
#define SWAY_WAIT(driver, condition, timeoutMs) SHELL_WAIT_TELLING(driver, condition, timeoutMs, compact)

QJsonObject tree() {
  QByteArray out;
  ShellDriver::run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")},
                   &out);
  return QJsonDocument::fromJson(out).object();
}

// The window of process `pid` in sway's tree (its "rect", "focused", …); empty when none.
QJsonObject viewOf(const QJsonObject& node, qint64 pid) {
  if (node[u"pid"].toInteger() == pid) return node;
  for (const char* key : {"nodes", "floating_nodes"})
    for (const QJsonValue& child : node[QLatin1String(key)].toArray())
      if (QJsonObject found = viewOf(child.toObject(), pid); !found.isEmpty()) return found;
  return {};
}
QJsonObject viewOf(qint64 pid) { return viewOf(tree(), pid); }
bool hasFocus(qint64 pid) { return viewOf(pid)[u"focused"].toBool(); }
void focus(qint64 pid) { ShellDriver::run(QStringLiteral("swaymsg"), {QStringLiteral("[pid=%1] focus").arg(pid)}); }

int wtype(const QStringList& arguments) { return ShellDriver::run(QStringLiteral("wtype"), arguments); }
void pressHotKey() {
  wtype({QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-M"), QStringLiteral("alt"),
         QStringLiteral("-k"), QStringLiteral("s"), QStringLiteral("-m"), QStringLiteral("alt"), QStringLiteral("-m"),
         QStringLiteral("ctrl")});
}

// The virtual pointer, there for the whole run: slurp only sees a pointer the seat
// had when it started. Takes move X Y / down / up / sleep MS lines.
QProcess* pointerDevice = nullptr;
void pointer(const QString& script) {
  if (!pointerDevice) {
    pointerDevice = new QProcess;
    pointerDevice->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pointerDevice->start(BuildTree::bin(QStringLiteral("virtual-pointer")),
                         {QStringLiteral("1280"), QStringLiteral("800")});
    QVERIFY(pointerDevice->waitForStarted(5000));
  }
  pointerDevice->write((script + QStringLiteral("sync\n")).toUtf8());
  QTRY_VERIFY_WITH_TIMEOUT(pointerDevice->canReadLine(), 15000);
  QCOMPARE(pointerDevice->readLine(), QByteArray("synced\n"));
}
void clickAt(QPoint at) {
  pointer(QStringLiteral("move %1 %2\nsleep 100\ndown\nsleep 60\nup\nsleep 100\n").arg(at.x()).arg(at.y()));
}

QString shot(const QString& name) {
  const QString path = qEnvironmentVariable("BREVIO_SHOTS") + u'/' + name + QStringLiteral(".png");
  ShellDriver::run(QStringLiteral("grim"), {path});
  return path;
}

// The helper windows this binary shows when started with --window.
int helperWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString kind = QString::fromUtf8(argv[2]);
  const QString text = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
  QFont big;
  big.setPointSize(28);
  std::unique_ptr<QWidget> window;
  if (kind == u"edit" || kind == u"edit-selected") {
    auto* edit = new QLineEdit(text);
    // Selected by the program: the primary selection stays as it was.
    if (kind == u"edit-selected")
      edit->selectAll();
    else
      edit->deselect();
    window.reset(edit);
  } else {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(30);
    window.reset(label);
  }
  window->setFont(big);
  window->setStyleSheet(QStringLiteral("background: white; color: black;"));
  window->setWindowTitle(QStringLiteral("helper-") + kind);
  window->show();
  return app.exec();
}

}  // namespace

class SwayTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QHash<qint64, QProcess*> helpers;  // the driver stops them at the end
  qint64 brevio = 0;
  QString trayItem;

  qint64 helper(const QString& kind, const QString& text = QString()) {
    QProcess* process =
        driver.startHelper(QCoreApplication::applicationFilePath(), {QStringLiteral("--window"), kind, text});
    const qint64 pid = process->processId();
    helpers.insert(pid, process);
    for (int i = 0; i < 200 && !hasFocus(pid); ++i) QTest::qWait(50);
    QTest::qWait(300);  // painted
    return pid;
  }
  void stopHelper(qint64 pid) {
    QProcess* process = helpers.value(pid);
    QVERIFY(process);
    process->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 10000);
  }
  // Starts Brevio (after stopping one that runs) and learns its tray item's bus name, as the
  // tray watcher logged its registration.
  bool launch() {
    const QString before = trayItem;
    if (!driver.launch()) return false;
    brevio = driver.app()->processId();
    const QString log = qEnvironmentVariable("WAYLAND_TEST_LOGS") + QStringLiteral("/watcher.log");
    for (int i = 0; i < 200; ++i) {
      QFile file(log);
      if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
          if (line.startsWith("registered "))
            trayItem = QString::fromUtf8(line.split(' ').value(1).split('/').value(0));
      if (!trayItem.isEmpty() && trayItem != before) return true;
      QTest::qWait(50);
    }
    return false;
  }
  bool activateTrayItem() {
    return ShellDriver::run(
               QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"), trayItem,
                QStringLiteral("-o"), QStringLiteral("/StatusNotifierItem"), QStringLiteral("-m"),
                QStringLiteral("org.kde.StatusNotifierItem.Activate"), QStringLiteral("0"), QStringLiteral("0")}) == 0;
  }
  bool openPopover() {
    if (shown(driver.probe())) return true;
    return activateTrayItem() &&
           driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }
  // Where the popover shows `text` on the screen: sway places it, Qt does not know where.
  QPoint onScreen(const QString& text, const QString& type = QStringLiteral("Button")) {
    const QJsonObject r = viewOf(brevio)[u"rect"].toObject();
    const QRect item = ShellDriver::itemShowing(driver.probe(), text, type);
    if (item.isEmpty()) return {};
    return QPoint(r[u"x"].toInt(), r[u"y"].toInt()) + item.center();
  }
  void hotKeyFlowGives(const QString& label, const QString& text) {
    pressHotKey();
    SWAY_WAIT(driver, flowEnded(p) && field(p, "sourceLabel") == label && field(p, "sourceText").contains(text), 20000);
    // The flow ends with the popover in front.
    SWAY_WAIT(driver, shown(p), 5000);
  }
  void closePopover(qint64 otherWindow) {
    focus(otherWindow);
    SWAY_WAIT(driver, hidden(p), 5000);
  }

 private Q_SLOTS:
  void cleanupTestCase() {
    pointerDevice->closeWriteChannel();
    if (!pointerDevice->waitForFinished(3000)) pointerDevice->kill();
    pointerDevice->waitForFinished(2000);
    delete std::exchange(pointerDevice, nullptr);
  }

  void initTestCase() {
    SHELL_STEP(pointer(QStringLiteral("move 1270 790\n")));
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(launch());
  }

  void theTrayItemsActivateOpensThePopover() {
    const QJsonObject p = driver.probe();
    QVERIFY(p[u"tray"][u"available"].toBool());
    QVERIFY(hidden(p));
    QCOMPARE(p[u"model"][u"kind"].toString(), QStringLiteral("ready"));
    QVERIFY(activateTrayItem());
    SWAY_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    // A fixed-size window that sway floats and centres, with the keyboard.
    const QJsonObject view = viewOf(brevio);
    QCOMPARE(view[u"type"].toString(), QStringLiteral("floating_con"));
    QCOMPARE(view[u"rect"][u"width"].toInt(), 460);
    QCOMPARE(view[u"rect"][u"height"].toInt(), 640);
    QCOMPARE(view[u"rect"][u"x"].toInt(), (1280 - 460) / 2);
    QVERIFY(view[u"focused"].toBool());
    shot(QStringLiteral("popover"));
  }

  // Reopened from the tray after a click near its bottom, the window keeps its full size in
  // sway's own figures: where the pointer last was inside it says nothing of the tray.
  void theWindowKeepsItsSizeWhenReopened() {
    const qint64 other = helper(QStringLiteral("label"), QStringLiteral("other"));
    QList<int> heights;
    for (int round = 0; round < 4; ++round) {
      QVERIFY(openPopover());
      QTest::qWait(300);  // sway has placed and sized it
      const QJsonObject r = viewOf(brevio)[u"rect"].toObject();
      heights << r[u"height"].toInt();
      QCOMPARE(r[u"width"].toInt(), 460);
      SHELL_STEP(clickAt(QPoint(r[u"x"].toInt() + 6, r[u"y"].toInt() + r[u"height"].toInt() - 5)));
      SHELL_STEP(closePopover(other));
    }
    QCOMPARE(heights, QList<int>(4, 640));
    SHELL_STEP(stopHelper(other));
  }

  // First of the keyboard runs: slurp 1.4 crashes once a second virtual keyboard has come and gone.
  void anAreaPickedWithSlurpIsRead() {
    const qint64 words = helper(QStringLiteral("label"), QStringLiteral("PURPLE ELEPHANT"));
    QVERIFY(openPopover());
    SHELL_STEP(clickAt(onScreen(QStringLiteral("Capture"))));
    QPoint area;
    QTRY_VERIFY_WITH_TIMEOUT(!(area = onScreen(QStringLiteral("Select Area"))).isNull(), 5000);
    SHELL_STEP(clickAt(area));
    auto picking = [] {
      return ShellDriver::run(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("slurp")}) == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(picking(), 5000);
    // Meanwhile the popover says what to do.
    SWAY_WAIT(driver,
              !ShellDriver::itemShowing(p, QStringLiteral("Drag to select an area. Press Escape to cancel.")).isEmpty(),
              5000);
    shot(QStringLiteral("sway-area-hint"));
    // slurp's overlay takes the pointer once it is up (there is no telling when): a drag over
    // the whole screen, the popover too, again while slurp still waits.
    for (int attempt = 0; attempt < 4 && picking(); ++attempt) {
      SHELL_STEP(
          pointer(QStringLiteral("move 5 5\nsleep 500\nmove 6 6\nsleep 100\nmove 10 10\nsleep 100\ndown\nsleep 100\n"
                                 "move 640 400\nsleep 100\nmove 1270 790\nsleep 100\nup\nsleep 200\n")));
      for (int i = 0; i < 20 && picking(); ++i) QTest::qWait(50);
    }
    SWAY_WAIT(driver, field(p, "sourceLabel") == u"Selected area" && field(p, "sourceText").contains(u"ELEPHANT"),
              20000);
    // The popover left the picture (none of its words were read) and came back.
    const QString read = field(driver.probe(), "sourceText");
    for (const char* word : {"Select Area", "Full Screen", "Summarize", "Brevio"})
      QVERIFY2(!read.contains(QLatin1String(word)), qPrintable(read));
    SWAY_WAIT(driver, shown(p), 10000);
    shot(QStringLiteral("sway-area-read"));
    SHELL_STEP(closePopover(words));
    SHELL_STEP(stopHelper(words));
  }

  void losingActivationClosesThePopover() {
    const qint64 other = helper(QStringLiteral("label"), QStringLiteral("other"));
    QVERIFY(openPopover());
    focus(other);
    SWAY_WAIT(driver, hidden(p), 5000);
    SHELL_STEP(stopHelper(other));
  }

  void aSecondStartShowsTheRunningOne() {
    const qint64 other = helper(QStringLiteral("label"), QStringLiteral("other"));
    QCOMPARE(ShellDriver::run(BuildTree::bin(QStringLiteral("brevio")), {}, nullptr, 10000), 0);
    SWAY_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    QVERIFY(driver.app()->state() == QProcess::Running);
    SHELL_STEP(closePopover(other));
    SHELL_STEP(stopHelper(other));
  }

  void thePopoverBindsTheHotKeyForTheSession() {
    QVERIFY(openPopover());
    // Before: the footer says where a key would be bound.
    QVERIFY2(!ShellDriver::itemShowing(
                  driver.probe(),
                  QStringLiteral("Keyboard shortcut: bind \u201cbrevio --hotkey\u201d in the compositor\u2019s config"))
                  .isEmpty(),
             qPrintable(compact(driver.probe())));
    const QPoint bind = onScreen(QStringLiteral("Bind Ctrl+Alt+S"));
    QVERIFY2(!bind.isNull(), qPrintable(compact(driver.probe())));
    SHELL_STEP(clickAt(bind));
    SWAY_WAIT(driver,
              p[u"popover"][u"texts"].toArray().contains(QStringLiteral("bindsym Ctrl+Alt+s exec brevio --hotkey")),
              5000);
    shot(QStringLiteral("hotkey-bound"));
  }

  // Brevio restarted: sway still has the binding, and Brevio knows it is its own (it can
  // remove it, and the line that keeps it is shown again).
  void theBindingIsKnownAfterARestart() {
    QVERIFY(launch());
    QVERIFY(openPopover());
    SWAY_WAIT(driver,
              p[u"popover"][u"texts"].toArray().contains(QStringLiteral("bindsym Ctrl+Alt+s exec brevio --hotkey")) &&
                  p[u"popover"][u"texts"].toArray().contains(QStringLiteral("Remove shortcut")) &&
                  p[u"popover"][u"texts"].toArray().contains(
                      QStringLiteral("Keyboard shortcut: Ctrl+Alt+S  \u00b7  captures selection or window")),
              5000);
  }

  // The key sway now binds runs `brevio --hotkey`; this process's window is exposed over AT-SPI.
  void aSelectionArrivesThroughAccessibility() {
    QTextEdit editor;
    editor.setFont(QFont(QString(), 20));
    editor.setPlainText(QStringLiteral("before the chosen words after"));
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(QCoreApplication::applicationPid()), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(hidden(driver.probe()), 5000);
    // A primary selection of this window that differs: only the accessibility path gives the right words.
    QGuiApplication::clipboard()->setText(QStringLiteral("decoy"), QClipboard::Selection);
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(7);
    cursor.setPosition(23, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    QTest::qWait(200);
    SHELL_STEP(hotKeyFlowGives(QStringLiteral("Selected text"), QStringLiteral("the chosen words")));
    QCOMPARE(field(driver.probe(), "sourceText"), QStringLiteral("the chosen words"));
  }

  void aSelectionArrivesThroughThePrimarySelection() {
    const qint64 edit = helper(QStringLiteral("edit"), QStringLiteral("words from the primary"));
    SWAY_WAIT(driver, hidden(p), 5000);
    wtype({QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-k"), QStringLiteral("a"),
           QStringLiteral("-m"), QStringLiteral("ctrl")});
    QTest::qWait(300);
    SHELL_STEP(hotKeyFlowGives(QStringLiteral("Selected text"), QStringLiteral("words from the primary")));
    SHELL_STEP(closePopover(edit));
    SHELL_STEP(stopHelper(edit));
  }

  // Without accessibility or the primary selection: wtype's Control-C, and the clipboard
  // as it was with every format afterwards.
  void theCopyKeyReadsTheSelectionAndRestoresTheClipboard() {
    QWidget own;
    own.show();
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(QCoreApplication::applicationPid()) && own.isActiveWindow(), 5000);
    auto* data = new QMimeData;
    data->setText(QStringLiteral("kept plain"));
    data->setHtml(QStringLiteral("<b>kept</b>"));
    data->setData(QStringLiteral("application/x-brevio-test"), "kept bytes");
    QGuiApplication::clipboard()->setMimeData(data);
    const qint64 edit = helper(QStringLiteral("edit-selected"), QStringLiteral("copied by the key"));
    SHELL_STEP(hotKeyFlowGives(QStringLiteral("Selected text"), QStringLiteral("copied by the key")));
    for (const auto& [mime, bytes] : {std::pair{"text/html", QByteArray("<b>kept</b>")},
                                      std::pair{"application/x-brevio-test", QByteArray("kept bytes")},
                                      std::pair{"text/plain", QByteArray("kept plain")}}) {
      QByteArray out;
      QCOMPARE(ShellDriver::run(QStringLiteral("wl-paste"),
                                {QStringLiteral("-n"), QStringLiteral("-t"), QLatin1String(mime)}, &out),
               0);
      QCOMPARE(out, bytes);
    }
    SHELL_STEP(closePopover(edit));
    SHELL_STEP(stopHelper(edit));
  }

  void nothingSelectedReadsTheFrontWindow() {
    const qint64 words = helper(QStringLiteral("label"), QStringLiteral("ORANGE GIRAFFE"));
    SHELL_STEP(hotKeyFlowGives(QStringLiteral("Active window"), QStringLiteral("GIRAFFE")));
    SHELL_STEP(closePopover(words));
    SHELL_STEP(stopHelper(words));
  }

  void nothingToReadFallsBackToTheClipboard() {
    driver.startHelper(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("clipboard words")});
    const qint64 blank = helper(QStringLiteral("label"));
    SHELL_STEP(hotKeyFlowGives(QStringLiteral("Clipboard"), QStringLiteral("clipboard words")));
    SHELL_STEP(closePopover(blank));
    SHELL_STEP(stopHelper(blank));
  }
};

int main(int argc, char** argv) {
  if (argc > 2 && QByteArray(argv[1]) == "--window") return helperWindow(argc, argv);
  // This process's windows are the ones exposed over AT-SPI; its helper windows are not.
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QApplication app(argc, argv);
  qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  SwayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_shell_sway.moc"
