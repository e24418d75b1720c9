// Where the popover goes: under the tray icon, above it for a bottom panel, at the
// pointer without an icon geometry, centred without a tray; always on the screen.
#include <QTest>

#include "app/PopoverPlacement.h"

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
};

QTEST_APPLESS_MAIN(PlacementTest)
#include "test_shell_placement.moc"
