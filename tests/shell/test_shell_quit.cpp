// Quit while a summary's prompt is being evaluated: the application ends the
// request, waits for its worker and exits normally with 0, soon.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>

#include "ShellDriver.h"

class QuitTest : public QObject {
  Q_OBJECT

  ShellDriver driver;

 private Q_SLOTS:
  void initTestCase() {
    // Seconds for every section of a long text.
    ShellDriver::installModel(QStringLiteral("slow"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"popover"][u"visible"].toBool(), 10000);
  }

  void quitDuringAPromptExitsWithZero() {
    BlankWindow blank;
    blank.setTitle(QStringLiteral("brevio-blank"));
    blank.setGeometry(40, 40, 600, 400);
    blank.show();
    blank.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&blank));
    QString text;
    while (text.size() < 30000) text += QStringLiteral("The launch moves to May and Dana reviews the budget.\n");
    QGuiApplication::clipboard()->setText(text);

    ShellDriver::pressHotKey();
    SHELL_WAIT(driver, field(p, "status").startsWith(QStringLiteral("Reading part 1 of")), 60000);
    QTest::qWait(300);  // inside the first section's prompt
    const QJsonObject p = driver.probe();
    QVERIFY(p[u"state"][u"isWorking"].toBool());
    const QRect quit = ShellDriver::itemShowing(p, QStringLiteral("Quit"));
    QVERIFY2(!quit.isEmpty(), qPrintable(QJsonDocument(p[u"popover"][u"items"].toArray()).toJson()));
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    ShellDriver::click(quit.center());
    QVERIFY2(driver.waitForExit(10000), "still running 10 s after Quit");
    qInfo("exited %lld ms after the click on Quit", sinceQuit.elapsed());
    QCOMPARE(driver.app()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.app()->exitCode(), 0);
  }
};

QTEST_MAIN(QuitTest)
#include "test_shell_quit.moc"
