// The popover stays while the user works with it, in a desktop with an XEmbed tray:
// an area picked on the screen, a file dragged from another program onto the drop
// zone; and it comes back with the result of a capture it was hidden for. (The file
// chooser's part is in the tray test.)
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "BuildTree.h"
#include "OtherClient.h"
#include "ShellDriver.h"

namespace {

QString areaHint() { return QStringLiteral("Drag to select an area. Press Escape to cancel."); }

}  // namespace

class KeepTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;
  QTemporaryDir dir;

  bool openWithIcon() {
    if (shown(driver.probe())) return true;
    QTest::qWait(500);  // apart from any earlier click: not a double click
    ShellDriver::click(icon.center());
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }
  QRect item(const QString& text, const QString& type = QStringLiteral("Button")) {
    return ShellDriver::itemShowing(driver.probe(), text, type);
  }
  // Stops a summary still running (the capture buttons wait for it); how long one takes is the machine's load.
  bool stopSummary() {
    if (!driver.probe()[u"state"][u"isWorking"].toBool()) return true;
    ShellDriver::click(item(QStringLiteral("Stop")).center());
    return driver.waitFor([](const QJsonObject& p) { return !p[u"state"][u"isWorking"].toBool(); }, 5000);
  }
  bool showTab(const QString& tab) {
    ShellDriver::click(item(tab).center());
    return driver.waitFor([&](const QJsonObject& p) { return field(p, "tab") == tab; }, 5000);
  }
  // A Qt window of another program showing `text` large at `at`; its X window id.
  quint64 textWindow(const QString& text, QPoint at) {
    QProcess* window = driver.startHelper(BuildTree::bin(QStringLiteral(SHELL_TEXT_WINDOW)),
                                          {QStringLiteral("--size"), QStringLiteral("700x200"),
                                           QStringLiteral("--point-size"), QStringLiteral("18"), text});
    if (!window->waitForReadyRead(20000)) return 0;
    const QString id = QString::fromLatin1(window->readLine().trimmed());
    ShellDriver::xdotool(
        {QStringLiteral("windowmove"), QStringLiteral("--sync"), id, QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(300);
    return id.toULongLong();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool(), 10000);
    // An XEmbed tray's icon, or the icon in Xfce's panel.
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = driver.trayIcon()).isEmpty(), 10000);
  }

  // The press that starts the area's drag is not a click elsewhere: the popover stays
  // and shows what the area held.
  void anAreaPickedOnTheScreenEndsInThePopover() {
    const QString text = QStringLiteral("Invoices are due on Friday");
    QVERIFY(textWindow(text, QPoint(20, 420)));
    QVERIFY(openWithIcon());
    QVERIFY(showTab(QStringLiteral("Capture")));
    QVERIFY(stopSummary());
    ShellDriver::click(item(QStringLiteral("Select Area")).center());
    // The selector is up once it holds the pointer; the popover says what to do meanwhile.
    const OtherClient probe;
    QTRY_VERIFY_WITH_TIMEOUT(probe.pointerGrabbed(), 10000);
    SHELL_WAIT(driver, shown(p) && !ShellDriver::itemShowing(p, areaHint()).isEmpty(), 5000);
    ShellDriver::screenshot(QStringLiteral("keep-area-hint"));
    ShellDriver::drag(QPoint(20, 420), QPoint(720, 620));
    SHELL_WAIT(driver, !p[u"state"][u"selectingArea"].toBool() && !field(p, "sourceText").isEmpty(), 30000);
    const QJsonObject p = driver.probe();
    QVERIFY(shown(p));
    QCOMPARE(field(p, "sourceLabel"), QStringLiteral("Selected area"));
    QCOMPARE(field(p, "sourceText"), text);
    QVERIFY2(!ShellDriver::itemShowing(p, QStringLiteral("Selected area \u00b7 5 words")).isEmpty(),
             qPrintable(QJsonDocument(p[u"popover"][u"texts"].toArray()).toJson()));
    ShellDriver::screenshot(QStringLiteral("keep-area"));
  }

  // An area dragged over the popover and the window under it reads that window alone:
  // the popover stays while the area is picked, and leaves the picture.
  void anAreaOverThePopoverLeavesItOut() {
    const QString text = QStringLiteral("Ferries resume in April");
    QVERIFY(openWithIcon());
    QVERIFY(stopSummary());
    const QRect popover = ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]);
    // Under the popover's left half, sticking out of it to the left.
    QVERIFY(textWindow(text, QPoint(popover.left() - 300, popover.top() + 160)));
    QVERIFY(openWithIcon());
    QVERIFY(showTab(QStringLiteral("Capture")));
    ShellDriver::screenshot(QStringLiteral("keep-area-over-popover-before"));
    ShellDriver::click(item(QStringLiteral("Select Area")).center());
    const OtherClient probe;
    QTRY_VERIFY_WITH_TIMEOUT(probe.pointerGrabbed(), 10000);
    SHELL_WAIT(driver, shown(p) && !ShellDriver::itemShowing(p, areaHint()).isEmpty(), 5000);
    // Within the window (its title bar left out), from its left part to far into the popover,
    // over the popover's buttons and words.
    ShellDriver::drag(QPoint(popover.left() - 295, popover.top() + 164),
                      QPoint(popover.left() + 390, popover.top() + 370));
    SHELL_WAIT(driver,
               !p[u"state"][u"selectingArea"].toBool() && field(p, "sourceText").contains(QStringLiteral("Ferries")),
               30000);
    const QJsonObject p = driver.probe();
    QVERIFY(shown(p));
    QCOMPARE(field(p, "sourceText"), text);
    ShellDriver::screenshot(QStringLiteral("keep-area-over-popover"));
  }

  // Hidden while its own area is captured, the popover comes back with the result.
  void aWindowCaptureShowsThePopoverAgain() {
    const QString text = QStringLiteral("The council votes on Tuesday");
    // Under the popover, so the popover must go for the picture.
    QVERIFY(textWindow(text, QPoint(560, 120)));
    QVERIFY(openWithIcon());
    QVERIFY(stopSummary());
    ShellDriver::click(item(QStringLiteral("Active Window")).center());
    SHELL_WAIT(driver, field(p, "sourceText") == text, 30000);
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    QCOMPARE(field(driver.probe(), "sourceLabel"), QStringLiteral("Active window"));
  }

  // A file dragged from another program: the press on the drag source does not close
  // the popover, and the drop loads the file.
  void aFileDraggedOntoTheDropZoneLoads() {
    const QString path = dir.filePath(QStringLiteral("library.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("The library opens in the spring after the council vote.");
    file.close();
    QProcess* source = driver.startHelper(BuildTree::bin(QStringLiteral(SHELL_DRAG_SOURCE)),
                                          {QStringLiteral("brevio-drag-source"), path});
    QVERIFY(source->waitForReadyRead(15000));
    ShellDriver::xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), QStringLiteral("^brevio-drag-source$"),
                          QStringLiteral("windowmove"), QStringLiteral("--sync"), QStringLiteral("%1"),
                          QStringLiteral("60"), QStringLiteral("420")});
    QTest::qWait(300);
    QVERIFY(openWithIcon());
    QVERIFY(showTab(QStringLiteral("Document")));
    const QRect zone = item(QStringLiteral("Drop a PDF, TXT, DOCX, RTF or image here"), QStringLiteral("Label"));
    QVERIFY(!zone.isEmpty());
    ShellDriver::drag(QPoint(180, 500), zone.center());
    SHELL_WAIT(driver, field(p, "sourceLabel") == QStringLiteral("library.txt"), 15000);
    const QJsonObject p = driver.probe();
    QVERIFY(shown(p));
    QCOMPARE(field(p, "sourceText"), QStringLiteral("The library opens in the spring after the council vote."));

    // The keyboard stayed with the drag source: a click in the popover takes it back,
    // and what is typed then lands in the text box.
    QVERIFY(showTab(QStringLiteral("Clipboard")));
    const QRect editor = ShellDriver::itemShowing(driver.probe(), QString(), QStringLiteral("TextArea"));
    ShellDriver::click(editor.isEmpty() ? item(QStringLiteral("Use Clipboard")).center() + QPoint(100, -60)
                                        : editor.center());
    SHELL_WAIT(driver, p[u"popover"][u"active"].toBool(), 5000);
    ShellDriver::xdotool({QStringLiteral("type"), QStringLiteral("typed")});
    SHELL_WAIT(driver, field(p, "sourceText").contains(QStringLiteral("typed")), 5000);

    // Once the drag source has gone the keyboard is with the window manager: a click in the
    // popover takes it back again.
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    SHELL_WAIT(driver, !shown(p), 5000);
    QVERIFY(openWithIcon());
    QVERIFY(showTab(QStringLiteral("Document")));
    ShellDriver::drag(
        QPoint(180, 500),
        item(QStringLiteral("Drop a PDF, TXT, DOCX, RTF or image here"), QStringLiteral("Label")).center());
    SHELL_WAIT(driver, field(p, "sourceLabel") == QStringLiteral("library.txt"), 15000);
    source->kill();
    source->waitForFinished(5000);
    QVERIFY(showTab(QStringLiteral("Clipboard")));
    const QRect again = ShellDriver::itemShowing(driver.probe(), QString(), QStringLiteral("TextArea"));
    ShellDriver::click(again.isEmpty() ? item(QStringLiteral("Use Clipboard")).center() + QPoint(100, -60)
                                       : again.center());
    SHELL_WAIT(driver, p[u"popover"][u"active"].toBool(), 5000);
    ShellDriver::xdotool({QStringLiteral("type"), QStringLiteral("again")});
    SHELL_WAIT(driver, field(p, "sourceText").contains(QStringLiteral("again")), 5000);
  }
};

QTEST_MAIN(KeepTest)
#include "test_shell_keep.moc"
