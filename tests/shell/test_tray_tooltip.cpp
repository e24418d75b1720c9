#include <QTest>

#include "app/TrayToolTip.h"

using Kind = ModelManager::Kind;

class TestTrayToolTip : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void saysWhatTheApplicationIsDoing_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("working");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("tip");
    QTest::newRow("ready") << int(Kind::ready) << 0.0 << false << QString() << QString() << "Brevio\nReady";
    QTest::newRow("downloading") << int(Kind::downloading) << 0.427 << false << QString() << QString()
                                 << "Brevio\nDownloading the model\u2026 42%";
    QTest::newRow("almost downloaded") << int(Kind::downloading) << 0.999 << false << QString() << QString()
                                       << "Brevio\nDownloading the model\u2026 99%";
    QTest::newRow("summarizing") << int(Kind::ready) << 0.0 << true << QStringLiteral("Summarizing\u2026") << QString()
                                 << "Brevio\nSummarizing\u2026";
    QTest::newRow("reading a page") << int(Kind::ready) << 0.0 << true << QStringLiteral("Fetching page\u2026")
                                    << QString() << "Brevio\nFetching page\u2026";
    QTest::newRow("failed") << int(Kind::failed) << 0.0 << false << QString() << QString()
                            << "Brevio\nThe model download failed";
    QTest::newRow("key taken") << int(Kind::ready) << 0.0 << false << QString()
                               << QStringLiteral("Keyboard shortcut: Ctrl+Alt+S is in use by another program")
                               << "Brevio\nReady\nKeyboard shortcut: Ctrl+Alt+S is in use by another program";
  }
  void saysWhatTheApplicationIsDoing() {
    QFETCH(int, model);
    QFETCH(double, fraction);
    QFETCH(bool, working);
    QFETCH(QString, status);
    QFETCH(QString, trouble);
    QFETCH(QString, tip);
    QCOMPARE(TrayToolTip::text({Kind(model), fraction, working, status, trouble}), tip);
  }
};

QTEST_APPLESS_MAIN(TestTrayToolTip)
#include "test_tray_tooltip.moc"
