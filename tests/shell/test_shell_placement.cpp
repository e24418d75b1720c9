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
