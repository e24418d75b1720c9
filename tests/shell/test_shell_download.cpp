// First launch without a model file, as a user meets it: nothing is fetched until
// the setup view's Download is pressed; the view says the size first, then bytes
// and time left; a dropped connection keeps what came, and Retry and Cancel and
// Resume go on from there with range requests, until the model is in place.
// The application's test build takes the model's address from BREVIO_TEST_MODEL_URL;
// here that is a server of this test on 127.0.0.1 that drops, answers ranges and pauses.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

constexpr qint64 bodyBytes = 200'000'000;
constexpr qint64 dropAt = 50'000'000;    // the first response's connection closes here
constexpr qint64 pauseAt = 120'000'000;  // the second one goes silent here

char bodyByte(qint64 at) {
  static const char head[] = "GGUF\x03\x00\x00\x00";
  return at < 8 ? head[at] : char(at % 239);
}

QByteArray body(qint64 from, qint64 to) {
  QByteArray bytes(to - from, Qt::Uninitialized);
  for (qint64 i = from; i < to; ++i) bytes[i - from] = bodyByte(i);
  return bytes;
}

QString kind(const QJsonObject& p) { return p[u"model"][u"kind"].toString(); }

}  // namespace

class DownloadTest : public QObject {
  Q_OBJECT

  QTcpServer server;
  // Each request's Range and If-Range headers ("" where none).
  QList<QByteArray> ranges;
  QPointer<QTcpSocket> pausedSocket;
  ShellDriver driver;

  void clickText(const QString& text) {
    const QRect at = ShellDriver::itemShowing(driver.probe(), text);
    QVERIFY2(!at.isEmpty(), qPrintable(text));
    ShellDriver::click(at.center());
  }

  void answer(QTcpSocket* socket, const QByteArray& head) {
    QByteArray range, ifRange;
    for (const QByteArray& line : head.split('\n')) {
      if (line.toLower().startsWith("range:")) range = line.mid(6).trimmed();
      if (line.toLower().startsWith("if-range:")) ifRange = line.mid(9).trimmed();
    }
    ranges.append(QByteArray(range + ' ' + ifRange).trimmed());
    const qint64 from = range.startsWith("bytes=") && ifRange == "\"v1\"" ? range.mid(6).chopped(1).toLongLong() : 0;
    QByteArray response = from > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                         QByteArray::number(from) + '-' + QByteArray::number(bodyBytes - 1) + '/' +
                                         QByteArray::number(bodyBytes) + "\r\n"
                                   : QByteArray("HTTP/1.1 200 OK\r\n");
    response += "Content-Type: application/octet-stream\r\nETag: \"v1\"\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                QByteArray::number(bodyBytes - from) + "\r\n\r\n";
    socket->write(response);
    // First: half a chunk then a dropped connection; second: on to pauseAt, then silence;
    // third: the rest.
    const int n = int(ranges.size());
    const qint64 to = n == 1 ? dropAt : n == 2 ? pauseAt : bodyBytes;
    socket->write(body(from, to));
    if (n == 1) socket->disconnectFromHost();
    if (n == 2) pausedSocket = socket;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
          if (head->contains("\r\n\r\n")) return (void)socket->readAll();
          *head += socket->readAll();
          if (head->contains("\r\n\r\n")) answer(socket, *head);
        });
      }
    });
    QVERIFY(!QFile::exists(ShellDriver::modelPath()));
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf").arg(server.serverPort());
    QVERIFY(driver.launch(BuildTree::bin(QStringLiteral("brevio-test-build")),
                          {QStringLiteral("BREVIO_TEST_MODEL_URL=") + url}));
  }

  void nothingIsFetchedUnasked() {
    QTest::qWait(1500);
    QCOMPARE(kind(driver.probe()), QStringLiteral("idle"));
    QCOMPARE(ranges.size(), 0);
    QVERIFY(!shown(driver.probe()));
  }

  void theSetupViewSaysTheSizeFirst() {
    const QRect icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
    QVERIFY(!icon.isEmpty());
    ShellDriver::click(icon.center());
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    const QJsonObject p = driver.probe();
    QVERIFY2(showsType(p, QStringLiteral("ModelSetupView")), qPrintable(QJsonDocument(p).toJson()));
    QVERIFY(showsText(p, QStringLiteral("The download is about 1.1 GB.")));
    QVERIFY(showsText(p, QStringLiteral("Use a model file\u2026")));
    QVERIFY(!showsType(p, QStringLiteral("ProgressBar")));
    QCOMPARE(ranges.size(), 0);
  }

  void aDroppedDownloadKeepsWhatCame() {
    SHELL_STEP(clickText(QStringLiteral("Download model")));
    SHELL_WAIT(driver, kind(p) == QStringLiteral("failed"), 30000);
    QCOMPARE(ranges, QList<QByteArray>{QByteArray()});
    // What came before the close (all of it, unless the close overtook the last bytes).
    SHELL_WAIT(driver,
               showsTextStarting(p, QStringLiteral("50 MB of 200 MB downloaded")) ||
                   showsTextStarting(p, QStringLiteral("49 MB of 200 MB downloaded")),
               5000);
    ShellDriver::screenshot(QStringLiteral("download-dropped"));
  }

  void retryGoesOnAndShowsBytesAndTime() {
    SHELL_STEP(clickText(QStringLiteral("Retry")));
    SHELL_WAIT(driver, showsTextStarting(p, QStringLiteral("120 MB of 200 MB")), 30000);
    QCOMPARE(ranges.size(), 2);
    QVERIFY2(ranges[1].startsWith("bytes=") && ranges[1].endsWith("- \"v1\""), ranges[1].constData());
    const qint64 from = ranges[1].mid(6, ranges[1].indexOf('-') - 6).toLongLong();
    QVERIFY2(from > dropAt - 2'000'000 && from <= dropAt, ranges[1].constData());
    QVERIFY(showsType(driver.probe(), QStringLiteral("ProgressBar")));
    ShellDriver::screenshot(QStringLiteral("download-progress"));
  }

  void cancelThenResume() {
    SHELL_STEP(clickText(QStringLiteral("Cancel")));
    SHELL_WAIT(driver,
               kind(p) == QStringLiteral("idle") && showsText(p, QStringLiteral("120 MB of 200 MB downloaded so far.")),
               20000);
    QVERIFY(pausedSocket.isNull() || pausedSocket->state() != QAbstractSocket::ConnectedState ||
            pausedSocket->waitForDisconnected(5000));
    ShellDriver::screenshot(QStringLiteral("download-cancelled"));
    SHELL_STEP(clickText(QStringLiteral("Resume download")));
    SHELL_WAIT(driver, kind(p) == QStringLiteral("ready"), 60000);
    QCOMPARE(ranges.size(), 3);
    QCOMPARE(ranges[2], QByteArray("bytes=120000000- \"v1\""));
    SHELL_WAIT(driver, showsType(p, QStringLiteral("MainView")), 10000);
  }

  void theModelInPlaceIsTheWholeBody() {
    QFile model(ShellDriver::modelPath());
    QVERIFY(model.open(QIODevice::ReadOnly));
    QCOMPARE(model.size(), bodyBytes);
    for (const qint64 at : {qint64(0), qint64(7), dropAt - 1, dropAt, pauseAt - 1, pauseAt, bodyBytes - 1}) {
      QVERIFY(model.seek(at));
      char byte = 0;
      QVERIFY(model.getChar(&byte));
      QCOMPARE(byte, bodyByte(at));
    }
    QCOMPARE(QDir(QFileInfo(ShellDriver::modelPath()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(ShellDriver::modelPath()).fileName()});
  }
};

QTEST_MAIN(DownloadTest)
#include "test_shell_download.moc"
