// Where the popover opens on a real window manager and panel, run once on each
// (openbox with trayer's XEmbed tray, i3 with i3bar's tray, Xfce: xfwm4 and Xfce's panel,
// whose tray is a StatusNotifierItem host): the hot key before any click, the tray click and the hot key
// after it open it at the same place by the icon, wholly on the screen and clear of every
// panel; captures it is hidden for bring it back there. Positions are read from the X
// server, not from the application.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QTest>

#include "BuildTree.h"
#include "OtherClient.h"
#include "ShellDriver.h"

namespace {

QString text(QRect r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

}  // namespace

class PanelsTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;
  QList<QRect> panels;
  QRect place;  // where the popover opened first
  QString setup = qEnvironmentVariable("BREVIO_SHELL_SETUP", QStringLiteral("desktop"));

  quint64 window() { return driver.probe()[u"popover"][u"window"].toString().toULongLong(); }
  QRect where() { return ShellDriver::windowArea(window()); }
  bool close() {
    if (hidden(driver.probe())) return true;
    // Where no panel is, beside the popover.
    ShellDriver::click(QPoint(60, ShellDriver::screenGeometry().height() / 2));
    return driver.waitFor(hidden, 5000);
  }
  bool clickIcon() {
    QTest::qWait(500);  // apart from any earlier click: not a double click
    ShellDriver::click(icon.center());
    return driver.waitFor(active, 20000);
  }
  bool hotKey() {
    ShellDriver::pressHotKey();
    return driver.waitFor([](const QJsonObject& p) { return active(p) && !p[u"state"][u"hotkeyRunning"].toBool(); },
                          60000);
  }
  // The capture buttons wait for a summary still running: it is stopped (how long one
  // takes is the machine's load).
  bool readyToCapture() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
      const QJsonObject p = driver.probe();
      if (!p[u"state"][u"isWorking"].toBool() &&
          !ShellDriver::itemShowing(p, QStringLiteral("Active Window"), QStringLiteral("Button")).isEmpty())
        return true;
      const QRect stop = ShellDriver::itemShowing(p, QStringLiteral("Stop"), QStringLiteral("Button"));
      if (!stop.isEmpty()) ShellDriver::click(stop.center());
      QTest::qWait(300);
    }
    qWarning("%s", QJsonDocument(driver.probe()).toJson(QJsonDocument::Compact).left(1500).constData());
    return false;
  }
  // Wholly on the screen, clear of every panel, beside the panel that holds the icon and
  // across the icon's column (or row).
  void verifyByTheIcon(QRect r) {
    const QString at = QStringLiteral("popover at %1, icon at %2").arg(text(r), text(icon));
    QVERIFY2(ShellDriver::screenGeometry().contains(r), qPrintable(at));
    for (const QRect& panel : panels) QVERIFY2(!r.intersects(panel), qPrintable(at + u" over " + text(panel)));
    QCOMPARE(r.size(), QSize(460, 640));
    QVERIFY2(r.left() <= icon.center().x() && icon.center().x() <= r.right(), qPrintable(at));
    const QRect* holder = nullptr;
    for (const QRect& panel : panels)
      if (panel.contains(icon.center())) holder = &panel;
    QVERIFY2(holder, qPrintable(QStringLiteral("no panel holds the icon at ") + text(icon)));
    // A few pixels off the panel's edge: below a top panel, above a bottom one.
    const int off = holder->center().y() < r.center().y() ? r.top() - holder->bottom() : holder->top() - r.bottom();
    QVERIFY2(off > 0 && off <= 8, qPrintable(at + QStringLiteral(", %1 px off the panel").arg(off)));
  }

 private Q_SLOTS:
  void initTestCase() {
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = driver.trayIcon()).isEmpty(), 10000);
    // A tray may still move the icon once it has shown it.
    QTest::qWait(300);
    icon = driver.trayIcon();
    panels = OtherClient().docks();
    QVERIFY(!panels.isEmpty());
    // The free area the popover is kept in leaves out every panel that reserves its edge,
    // also where the window manager publishes none (i3: from the docks' struts). (trayer
    // reserves nothing.)
    const QRect free = ShellDriver::rect(driver.probe()[u"popover"][u"available"]);
    int thickness = 0;
    for (const QRect& panel : OtherClient().docks(true)) {
      QVERIFY2(!free.intersects(panel), qPrintable(text(free) + u" over " + text(panel)));
      thickness += panel.height();
    }
    QVERIFY2(free.width() == ShellDriver::screenGeometry().width() &&
                 free.height() >= ShellDriver::screenGeometry().height() - thickness,
             qPrintable(text(free)));
  }

  // Xfce's StatusNotifierItem tray draws a monochrome icon (the symbolic variant); an
  // XEmbed tray (trayer, i3bar) shows the full-colour one. Read from the screen.
  void theTrayShowsTheIconItsKindExpects() {
    const QImage screen(ShellDriver::screenshot(QStringLiteral("panels-%1-tray-icon").arg(setup)));
    QVERIFY(!screen.isNull());
    const QImage shown = screen.copy(icon);
    int coloured = 0, drawn = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        if (c.hsvSaturation() > 90 && c.value() > 60) ++coloured;
        if (c != shown.pixelColor(0, 0)) ++drawn;
      }
    QVERIFY2(drawn > 10, "no icon drawn");
    if (setup == u"xfce")
      QVERIFY2(coloured == 0, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloured)));
    else
      QVERIFY2(coloured > 20, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloured)));
  }

  // Nothing tells where a StatusNotifierItem's icon is before it is clicked: the panel's end.
  void theHotKeyBeforeAnyClickOpensByTheTray() {
    QVERIFY(hotKey());
    QTRY_VERIFY_WITH_TIMEOUT(where() == ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]), 5000);
    place = where();
    SHELL_STEP(verifyByTheIcon(place));
    QVERIFY(!field(driver.probe(), "errorMessage").isEmpty());  // nothing to read: it says what to do
    ShellDriver::screenshot(QStringLiteral("panels-%1-hotkey").arg(setup));
  }

  void theTrayClickOpensItAtTheSamePlace() {
    QVERIFY(close());
    QVERIFY(clickIcon());
    QTRY_COMPARE_WITH_TIMEOUT(where(), place, 5000);
    QCOMPARE(ShellDriver::focusedWindow(), window());
    ShellDriver::screenshot(QStringLiteral("panels-%1-click").arg(setup));
  }

  // Also where the tray reports the click after the pointer watch has seen it, or before.
  void theIconTogglesIt() {
    QVERIFY(active(driver.probe()));
    for (const bool open : {false, true, false, true}) {
      QTest::qWait(500);  // apart from the earlier click: not a double click
      ShellDriver::click(icon.center());
      QVERIFY(driver.waitFor([open](const QJsonObject& p) { return open ? active(p) : hidden(p); }, 20000));
      // And it stays so.
      QTest::qWait(500);
      QCOMPARE(shown(driver.probe()), open);
    }
    QTRY_COMPARE_WITH_TIMEOUT(where(), place, 5000);
  }

  void theHotKeyAfterAClickOpensThereToo() {
    QVERIFY(close());
    QVERIFY(hotKey());
    QTRY_COMPARE_WITH_TIMEOUT(where(), place, 5000);
  }

  // Hidden for each capture of the window under it, it comes back where it was each time.
  void repeatedCapturesLeaveItWhereItWas() {
    QVERIFY(close());
    if (!clickIcon()) ShellDriver::screenshot(QStringLiteral("panels-%1-failed").arg(setup));
    QVERIFY(shown(driver.probe()));
    ShellDriver::click(
        ShellDriver::itemShowing(driver.probe(), QStringLiteral("Capture"), QStringLiteral("Button")).center());
    SHELL_WAIT(driver, field(p, "tab") == QStringLiteral("Capture"), 5000);
    for (const QString& day : {QStringLiteral("Tuesday"), QStringLiteral("Wednesday"), QStringLiteral("Thursday")}) {
      // A new window each time, so each capture shows: under the popover's left side where
      // the window manager lets programs place their windows, clear of the buttons clicked
      // here (i3 stacks the newly focused window above the popover).
      const QString words = QStringLiteral("The council votes on ") + day;
      QProcess* other = driver.startHelper(BuildTree::bin(QStringLiteral(SHELL_TEXT_WINDOW)),
                                           {QStringLiteral("--size"), QStringLiteral("700x240"),
                                            QStringLiteral("--point-size"), QStringLiteral("18"), words});
      QVERIFY(other->waitForReadyRead(20000));
      const QString id = QString::fromLatin1(other->readLine().trimmed());
      ShellDriver::xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), id,
                            QString::number(std::max(0, place.x() - 500)), QString::number(place.center().y() - 120)});
      QTest::qWait(300);
      // The new window takes the keyboard, but no click went elsewhere: the popover stays.
      QVERIFY(shown(driver.probe()));
      QVERIFY(readyToCapture());
      ShellDriver::click(
          ShellDriver::itemShowing(driver.probe(), QStringLiteral("Active Window"), QStringLiteral("Button")).center());
      SHELL_WAIT(driver, active(p) && field(p, "sourceText") == words, 30000);
      QTRY_COMPARE_WITH_TIMEOUT(where(), place, 5000);
      // Kept there, not moved again a moment later.
      QTest::qWait(300);
      QCOMPARE(where(), place);
    }
    ShellDriver::screenshot(QStringLiteral("panels-%1-captures").arg(setup));
  }
};

QTEST_MAIN(PanelsTest)
#include "test_shell_panels.moc"
