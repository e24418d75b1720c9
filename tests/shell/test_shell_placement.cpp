// Where the popover goes: under the tray icon, above it for a bottom panel, at the
// pointer without an icon geometry, centred without a tray; always on the screen. What
// stands for the icon where the tray keeps its place to itself, and the free area left
// by panels where the window manager publishes none.
#include <QTest>

#include "app/PopoverPlacement.h"
#include "platform/Desktop.h"

namespace {
const QSize popover(460, 640);
}

class PlacementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void anchored_data() {
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("icon in the middle of a top panel")
        << QRect(600, 2, 24, 24) << QPoint() << screen << QPoint(382, 30);
    QTest::newRow("icon at the top right: kept on the screen")
        << QRect(1200, 2, 24, 24) << QPoint() << screen << QPoint(820, 30);
    QTest::newRow("icon at the top left: kept on the screen")
        << QRect(10, 2, 24, 24) << QPoint() << screen << QPoint(0, 30);
    QTest::newRow("icon in a bottom panel: above it")
        << QRect(1200, 776, 24, 24) << QPoint() << QRect(0, 0, 1280, 776) << QPoint(820, 132);
    QTest::newRow("icon on a second screen")
        << QRect(3000, 0, 24, 24) << QPoint() << QRect(1280, 0, 1920, 1080) << QPoint(2740, 28);
    QTest::newRow("no icon geometry: below the pointer") << QRect() << QPoint(640, 100) << screen << QPoint(410, 105);
    QTest::newRow("no icon geometry, pointer low: above it") << QRect() << QPoint(300, 700) << screen << QPoint(70, 56);
    QTest::newRow("no icon geometry, pointer at the bottom right corner")
        << QRect() << QPoint(1279, 799) << screen << QPoint(820, 155);
    QTest::newRow("screen smaller than the popover: its top left corner")
        << QRect(380, 0, 20, 20) << QPoint() << QRect(0, 0, 400, 500) << QPoint(0, 0);
  }
  void anchored() {
    QFETCH(QRect, icon);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    const QPoint topLeft = PopoverPlacement::anchored(popover, icon, pointer, available);
    QCOMPARE(topLeft, expected);
    if (available.width() >= popover.width() && available.height() >= popover.height()) {
      QVERIFY(available.contains(QRect(topLeft, popover)));
      // Never over the icon itself.
      if (!icon.isEmpty()) QVERIFY(!QRect(topLeft, popover).intersects(icon));
    }
  }

  // Where 640 pixels do not fit (scale 2 on 1920 × 1080: 960 × 540 logical), the
  // popover is shortened to the room beside the icon, down to its minimum height.
  void fitted_data() {
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("room enough: as anchored")
        << QRect(600, 2, 24, 24) << QPoint() << QRect(0, 0, 1280, 800) << QRect(382, 30, 460, 640);
    QTest::newRow("scale 2, top panel: shortened below the icon")
        << QRect(940, 0, 14, 14) << QPoint() << QRect(0, 0, 960, 540) << QRect(500, 18, 460, 522);
    QTest::newRow("scale 2, bottom panel: shortened above the icon")
        << QRect(940, 526, 14, 14) << QPoint() << QRect(0, 0, 960, 526) << QRect(500, 0, 460, 522);
    QTest::newRow("scale 2, no icon geometry: at the pointer, at least the minimum")
        << QRect() << QPoint(480, 300) << QRect(0, 0, 960, 540) << QRect(250, 0, 460, 420);
    QTest::newRow("screen lower than the minimum: the whole height")
        << QRect(700, 2, 20, 20) << QPoint() << QRect(0, 0, 800, 400) << QRect(340, 0, 460, 400);
    QTest::newRow("screen narrower than the popover")
        << QRect(300, 2, 20, 20) << QPoint() << QRect(0, 0, 400, 1000) << QRect(0, 26, 400, 640);
  }
  void fitted() {
    QFETCH(QRect, icon);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect area = PopoverPlacement::fittedAnchored(popover, 420, icon, pointer, available);
    QCOMPARE(area, expected);
    QVERIFY(available.contains(area));
  }

  void fittedCentred() {
    QCOMPARE(PopoverPlacement::fittedCentred(popover, QRect(0, 0, 1280, 800)), QRect(410, 80, 460, 640));
    QCOMPARE(PopoverPlacement::fittedCentred(popover, QRect(0, 14, 960, 526)), QRect(250, 14, 460, 526));
  }

  void centred_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("whole screen") << QRect(0, 0, 1280, 800) << QPoint(410, 80);
    QTest::newRow("below a panel") << QRect(0, 28, 1280, 772) << QPoint(410, 94);
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1080) << QPoint(2650, 220);
  }
  void centred() {
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(PopoverPlacement::centred(popover, available), expected);
  }

  // A tray that reports no icon geometry: the click's line across the panel it lies in, so
  // the popover hangs clear of the panel as it would of the icon.
  void clickAnchor_data() {
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QRect>("placed");  // the popover's area for that anchor on a 1280 × 800 screen
    QTest::newRow("top panel, icon at the right end")
        << QPoint(1265, 14) << QRect(1265, 0, 1, 28) << QRect(820, 32, 460, 640);
    QTest::newRow("top panel, icon in the middle")
        << QPoint(640, 3) << QRect(640, 0, 1, 28) << QRect(410, 32, 460, 640);
    QTest::newRow("bottom bar: above it") << QPoint(1268, 790) << QRect(1268, 777, 1, 23) << QRect(820, 133, 460, 640);
    QTest::newRow("left panel: beside it, below the click")
        << QPoint(20, 100) << QRect(0, 100, 40, 1) << QRect(40, 105, 460, 640);
    QTest::newRow("outside every panel: the point itself")
        << QPoint(600, 100) << QRect(600, 100, 1, 1) << QRect(370, 105, 460, 640);
  }
  void clickAnchor() {
    QFETCH(QPoint, click);
    QFETCH(QRect, expected);
    QFETCH(QRect, placed);
    const QList<QRect> panels{QRect(0, 0, 1280, 28), QRect(0, 777, 1280, 23), QRect(0, 28, 40, 749)};
    const QRect anchor = PopoverPlacement::clickAnchor(click, panels);
    QCOMPARE(anchor, expected);
    const QRect free = Platform::areaLessPanels(QRect(0, 0, 1280, 800), panels);
    const QRect area = PopoverPlacement::fittedAnchored(popover, 420, anchor, click, free);
    QCOMPARE(area, placed);
    for (const QRect& panel : panels) QVERIFY(!area.intersects(panel));
  }

  // A press about where the tray was clicked is on our icon, not elsewhere.
  void iconAround() {
    QCOMPARE(PopoverPlacement::iconAround(QRect(1265, 0, 1, 28)), QRect(1237, 0, 57, 28));
    QCOMPARE(PopoverPlacement::iconAround(QRect(0, 300, 40, 1)), QRect(0, 260, 40, 81));
    QCOMPARE(PopoverPlacement::iconAround(QRect(600, 400, 1, 1)), QRect(588, 388, 25, 25));
  }

  // Before the tray's first click: the main panel's end where trays sit.
  void panelTrayAnchor_data() {
    QTest::addColumn<QList<QRect>>("panels");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("no panels") << QList<QRect>{} << QRect();
    QTest::newRow("top panel: its right end") << QList<QRect>{QRect(0, 0, 1280, 28)} << QRect(1252, 0, 28, 28);
    QTest::newRow("bottom bar on a second screen")
        << QList<QRect>{QRect(1280, 1057, 1920, 23)} << QRect(3177, 1057, 23, 23);
    QTest::newRow("vertical panel: its bottom end") << QList<QRect>{QRect(0, 0, 48, 800)} << QRect(0, 752, 48, 48);
    QTest::newRow("the largest of two: the top panel, not the small dock")
        << QList<QRect>{QRect(400, 752, 480, 48), QRect(0, 0, 1280, 28)} << QRect(1252, 0, 28, 28);
  }
  void panelTrayAnchor() {
    QFETCH(QList<QRect>, panels);
    QFETCH(QRect, expected);
    QCOMPARE(PopoverPlacement::panelTrayAnchor(panels), expected);
  }

  // What a window manager that publishes no work area (i3) leaves free: the screen less
  // each panel, cut from the edge the panel lies along.
  void areaLessPanels_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QList<QRect>>("panels");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("none") << screen << QList<QRect>{} << screen;
    QTest::newRow("i3bar at the bottom") << screen << QList<QRect>{QRect(0, 777, 1280, 23)} << QRect(0, 0, 1280, 777);
    QTest::newRow("top and bottom") << screen << QList<QRect>{QRect(0, 0, 1280, 28), QRect(0, 752, 1280, 48)}
                                    << QRect(0, 28, 1280, 724);
    QTest::newRow("a short strut still cuts its whole edge")
        << screen << QList<QRect>{QRect(1160, 0, 120, 28)} << QRect(0, 28, 1280, 772);
    QTest::newRow("left and right") << screen << QList<QRect>{QRect(0, 0, 48, 800), QRect(1250, 100, 30, 600)}
                                    << QRect(48, 0, 1202, 800);
    QTest::newRow("another screen's panel leaves this one whole")
        << screen << QList<QRect>{QRect(1280, 0, 1920, 30)} << screen;
    QTest::newRow("second screen's own bar")
        << QRect(1280, 0, 1920, 1080) << QList<QRect>{QRect(1280, 1050, 1920, 30)} << QRect(1280, 0, 1920, 1050);
    QTest::newRow("panels that leave nothing: the whole screen")
        << screen << QList<QRect>{QRect(0, 0, 1280, 500), QRect(0, 400, 1280, 400)} << screen;
  }
  void areaLessPanels() {
    QFETCH(QRect, screen);
    QFETCH(QList<QRect>, panels);
    QFETCH(QRect, expected);
    QCOMPARE(Platform::areaLessPanels(screen, panels), expected);
  }
};

QTEST_APPLESS_MAIN(PlacementTest)
#include "test_shell_placement.moc"
