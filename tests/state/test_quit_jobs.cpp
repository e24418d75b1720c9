// Quit while every kind of background job runs: a picture's text recognition, a
// scanned document's read, a page fetch from a server that never answers, and a
// clipboard transfer to a Wayland client that has stopped reading. The application's
// quit cancels them all, joins them and exits normally with 0, in moments.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "Fixtures.h"
#include "TestApp.h"
#include "platform/Clipboard.h"

namespace {

// A recogniser stops at its next check, which sanitizers make far slower to come.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int quitWithinMs = 40000;
#else
constexpr int quitWithinMs = 8000;
#endif

// A page of small print: many seconds of recognition.
QImage printedPage() {
  QImage page(2400, 3200, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(26);
  painter.setFont(font);
  for (int line = 0; line < 90; ++line)
    painter.drawText(
        60, 60 + line * 34,
        QStringLiteral("Line %1: the launch moves to May and Dana reviews the budget with the team.").arg(line));
  return page;
}

// The process under test: builds the application's objects as main() does, starts
// the four jobs, quits from the event loop while they run, and then ends the way
// main() ends. Exits 0 when the quit took less than quitWithinMs.
int child(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 10;
  const QString picture = dir.filePath(QStringLiteral("page.png"));
  if (!printedPage().save(picture)) return 11;
  QList<Fixtures::PdfPage> scans;
  for (int i = 0; i < 12; ++i)
    scans.append({{}, false, Fixtures::textPicture(QStringLiteral("Scanned page %1").arg(i))});
  const QString scanned = dir.filePath(QStringLiteral("scan.pdf"));
  Fixtures::writePdf(scanned, scans);

  // Connections wait in its backlog: the request is sent and never answered.
  QTcpServer silent;
  if (!silent.listen(QHostAddress::LocalHost)) return 12;

  QProcess reader;
  int jobsAtQuit = 0;
  qint64 quitMs = 0;
  {
    TestApp graph;
    // A state object's next read supersedes its last: one for each.
    TestState reading(graph), fetching(graph);
    graph.state.loadFile(QUrl::fromLocalFile(picture));
    reading.loadFile(QUrl::fromLocalFile(scanned));
    fetching.setUrlString(QStringLiteral("http://127.0.0.1:%1/page").arg(silent.serverPort()));
    fetching.fetchURL();

    // Far more than the pipes between us, wl-paste and a reader that never reads hold.
    Clipboard::writeText(QString(8 << 20, u'x'));
    reader.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("wl-paste -n | sleep 60")});
    if (!reader.waitForStarted()) return 13;

    QElapsedTimer waited;
    waited.start();
    while (graph.state.runningJobs() < 4 && waited.elapsed() < 20000) QTest::qWait(20);
    jobsAtQuit = int(graph.state.runningJobs());
    QTimer::singleShot(300, &app, &QCoreApplication::quit);  // inside every job
    app.exec();

    QElapsedTimer quitting;
    quitting.start();
    graph.jobs.shutDown();
    graph.engine.shutDown();
    quitMs = quitting.elapsed();
  }
  reader.kill();
  reader.waitForFinished();
  std::printf("jobs running at quit: %d; joined %lld ms after it\n", jobsAtQuit, quitMs);
  if (jobsAtQuit != 4) return 14;
  return quitMs < quitWithinMs ? 0 : 15;
}

}  // namespace

class QuitJobsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void quitDuringEveryKindOfJobExitsWithZero() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "runs under with-sway");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    QVERIFY(process.waitForStarted());
    // Generous: the fixtures are made first, and sanitizers slow everything.
    QVERIFY2(process.waitForFinished(240000), "the child never ended");
    const QByteArray said = process.readAllStandardOutput();
    qInfo("%s", said.constData());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
  }
};

int main(int argc, char** argv) {
  if (argc == 2 && qstrcmp(argv[1], "--child") == 0) return child(argc, argv);
  QCoreApplication app(argc, argv);
  QuitJobsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_quit_jobs.moc"
