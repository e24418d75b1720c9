#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "BuildTree.h"

// The tray program started where no display server is named (a console, ssh, a
// cron job) says so and exits, instead of aborting in Qt's platform loader.
class NoSessionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void refusesWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("unset");
    const QStringList all{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                          QStringLiteral("QT_QPA_PLATFORM")};
    QTest::newRow("hot key") << QStringList{QStringLiteral("--hotkey")} << all;
    QTest::newRow("tray") << QStringList{} << all;
  }
  void refusesWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, unset);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset) environment.remove(name);
    environment.insert(QStringLiteral("DISPLAY"), QString());  // set but empty names no display either
    QProcess brevio;
    brevio.setProcessEnvironment(environment);
    brevio.start(BuildTree::bin(QStringLiteral("brevio")), arguments);
    QVERIFY(brevio.waitForStarted());
    QVERIFY(brevio.waitForFinished(20000));
    const QByteArray err = brevio.readAllStandardError();
    QCOMPARE(brevio.exitStatus(), QProcess::NormalExit);
    QCOMPARE(brevio.exitCode(), 1);
    QCOMPARE(err, QByteArray("Brevio needs a graphical session.\n"));
  }
};

QTEST_GUILESS_MAIN(NoSessionTest)
#include "test_no_session.moc"
