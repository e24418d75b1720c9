#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "BuildTree.h"
#include "TestServer.h"
#include "model/ModelManager.h"

namespace {

QString dataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Brevio");
}
QString modelPath() { return dataFolder() + u'/' + ModelManager::modelFileName(); }

struct Run {
  int status = -1;
  QString out, err;
};

Run cli(const QStringList& args) {
  QProcess process;
  process.start(BuildTree::bin(QStringLiteral("brevio-cli")), args);
  Run run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace

class TestDownloadCli : public QObject {
  Q_OBJECT

 private:
  TestServer server;
  const QString over = QString::number(ModelManager::minimumModelBytes + 1);

 private Q_SLOTS:
  void init() { QDir(dataFolder()).removeRecursively(); }

  // The model lands in its place; progress goes to standard error in whole
  // percentages, rising to 100.
  void downloads() {
    const Run run = cli({QStringLiteral("download"), QStringLiteral("--url"), server.url("/body/" + over).toString()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(QFileInfo(modelPath()).size(), ModelManager::minimumModelBytes + 1);
    QList<int> percents;
    const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    for (auto it = percent.globalMatch(run.err); it.hasNext();) percents.append(it.next().captured(1).toInt());
    QVERIFY2(percents.size() >= 2, qPrintable(run.err));
    QCOMPARE(percents.last(), 100);
    for (qsizetype i = 1; i < percents.size(); ++i) QVERIFY(percents[i] > percents[i - 1]);
    QVERIFY(run.err.contains(modelPath()));
  }

  // A failure exits 1 with the state's message; nothing is left at the model location.
  void reportsFailure() {
    const Run run = cli({QStringLiteral("download"), QStringLiteral("--url"), server.url("/status/404").toString()});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.trimmed().endsWith(u"Download failed (HTTP 404)."), qPrintable(run.err));
    // An error page's bytes are no progress.
    QVERIFY2(!run.err.contains(u'%'), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(modelPath()));
    QCOMPARE(QDir(dataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
  }

  // With a model in place nothing is requested and the file stays as it is.
  void keepsExistingModel() {
    QVERIFY(QDir().mkpath(dataFolder()));
    QFile model(modelPath());
    QVERIFY(model.open(QIODevice::WriteOnly));
    model.write("present");
    model.close();
    const int before = server.requests();
    const Run run = cli({QStringLiteral("download"), QStringLiteral("--url"), server.url("/body/" + over).toString()});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains(u"already in place"), qPrintable(run.err));
    QCOMPARE(server.requests(), before);
    QCOMPARE(QFileInfo(modelPath()).size(), 7);
  }

  void rejectsBadOptions() {
    const Run run = cli({QStringLiteral("download"), QStringLiteral("--mirror")});
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestDownloadCli)
#include "test_download_cli.moc"
