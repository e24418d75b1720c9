// The popover at scale 2 (Xft.dpi 192), run on a 3840 × 2160 and on a 1920 × 1080
// screen: clicks inside it keep it and clicks outside close it (the pointer watch
// reads device pixels, the windows are placed in logical ones); it fits the screen,
// shortened where 640 logical pixels do not fit, clear of the tray's panel.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "ShellDriver.h"

namespace {

constexpr int scale = 2;

// A point in logical pixels as the pointer sees it (device pixels).
QPoint device(QPoint logical) { return logical * scale; }

}  // namespace

class HiDpiTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;       // logical, as every rectangle here
  QRect screen;     // the whole screen
  QRect available;  // its free area

  QRect popover() { return ShellDriver::rect(driver.probe()[u"popover"][u"geometry"]); }
  bool openWithIcon() {
    if (shown(driver.probe())) return true;
    QTest::qWait(500);  // apart from any earlier click: not a double click
    // Where the tray has the icon now: a slow tray may move it after it first shows.
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
    ShellDriver::click(device(icon.center()));
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }

 private Q_SLOTS:
  void initTestCase() {
    // The desktop's scale, as a desktop sets it for its programs.
    QCOMPARE(ShellDriver::run(QStringLiteral("xprop"),
                              {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"),
                               QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                               QStringLiteral("Xft.dpi:\t192\n")}),
             0);
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    const QJsonObject p = driver.probe();
    icon = ShellDriver::rect(p[u"tray"][u"geometry"]);
    screen = ShellDriver::rect(p[u"popover"][u"screen"]);
    available = ShellDriver::rect(p[u"popover"][u"available"]);
    QCOMPARE(p[u"popover"][u"scale"].toDouble(), double(scale));
    QByteArray out;
    ShellDriver::run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, &out);
    QCOMPARE(QStringLiteral("%1 %2").arg(screen.width() * scale).arg(screen.height() * scale),
             QString::fromLatin1(out.trimmed()));
  }

  void thePopoverFitsTheScreenClearOfThePanel() {
    QVERIFY(openWithIcon());
    const QRect r = popover();
    ShellDriver::screenshot(QStringLiteral("hidpi-%1").arg(screen.height() * scale));
    QVERIFY2(available.contains(r),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    QVERIFY2(r.top() > icon.bottom(), qPrintable(QString::number(r.top())));
    QCOMPARE(r.width(), 460);
    // 640 where the screen holds it; else the room below the icon.
    QCOMPARE(r.height(), std::min(640, available.bottom() - icon.bottom() - 4));
    // The footer's Quit is on the screen.
    const QRect quit = ShellDriver::itemShowing(driver.probe(), QStringLiteral("Quit"), QStringLiteral("Button"));
    QVERIFY(!quit.isEmpty());
    QVERIFY(screen.contains(quit));
  }

  void pressesInsideKeepItPressesOutsideCloseIt() {
    QVERIFY(openWithIcon());
    const QRect r = popover();
    // The header beside the title (nothing there reacts), and the lower right, where at
    // scale 2 the device position lies far outside the logical window.
    for (const QPoint inside : {QPoint(r.left() + 230, r.top() + 20), QPoint(r.right() - 40, r.bottom() - 60)}) {
      ShellDriver::click(device(inside));
      QTest::qWait(600);
      QVERIFY2(shown(driver.probe()),
               qPrintable(QStringLiteral("closed by a press at %1,%2").arg(inside.x()).arg(inside.y())));
    }
    ShellDriver::click(device(QPoint(r.left() - 60, r.bottom() - 20)));
    SHELL_WAIT(driver, hidden(p), 5000);
  }

  void quitInTheFooterIsReachable() {
    QVERIFY(openWithIcon());
    const QRect quit = ShellDriver::itemShowing(driver.probe(), QStringLiteral("Quit"), QStringLiteral("Button"));
    ShellDriver::click(device(quit.center()));
    QVERIFY(driver.waitForExit(10000));
    QCOMPARE(driver.app()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.app()->exitCode(), 0);
  }
};

QTEST_MAIN(HiDpiTest)
#include "test_shell_hidpi.moc"
