// First launch without a model file: the download starts at once, before the
// popover is ever opened, and the popover shows the setup view with its progress.
// The application's test build takes the model's address from BREVIO_TEST_MODEL_URL;
// here that is a server of this test on 127.0.0.1 that sends part of a large body,
// then waits.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ShellDriver.h"

namespace {

constexpr qint64 bodyBytes = 200'000'000;
constexpr qint64 sentBytes = 50'000'000;

bool shown(const QJsonObject& p) { return p[u"popover"][u"visible"].toBool(); }
QString kind(const QJsonObject& p) { return p[u"model"][u"kind"].toString(); }
double fraction(const QJsonObject& p) { return p[u"model"][u"fraction"].toDouble(); }
bool showsType(const QJsonObject& p, const QString& type) {
  return p[u"popover"][u"types"].toArray().contains(QJsonValue(type));
}

}  // namespace

class DownloadTest : public QObject {
  Q_OBJECT

  QTcpServer server;
  QList<QByteArray> requests;
  ShellDriver driver;
  QRect icon;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          if (!request.contains("\r\n\r\n")) return;
          requests.append(request.left(request.indexOf("\r\n")));
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        QByteArray::number(bodyBytes) + "\r\n\r\n");
          socket->write(QByteArray(sentBytes, 'g'));
        });
      }
    });
    QVERIFY(!QFile::exists(ShellDriver::modelPath()));
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf").arg(server.serverPort());
    QVERIFY(driver.launch(QStringLiteral(BREVIO_BIN_DIR "/brevio-test-build"),
                          {QStringLiteral("BREVIO_TEST_MODEL_URL=") + url}));
  }

  void theDownloadStartsAtLaunch() {
    SHELL_WAIT(driver, kind(p) == QStringLiteral("downloading") && fraction(p) > 0.0, 30000);
    QCOMPARE(requests.size(), 1);
    QVERIFY2(requests.first().startsWith("GET /Qwen2.5-1.5B-Instruct-Q4_K_M.gguf "), requests.first().constData());
    // Nobody opened the popover.
    QVERIFY(!shown(driver.probe()));
  }

  void thePopoverShowsTheSetupViewWithProgress() {
    SHELL_WAIT(driver, fraction(p) >= 0.2, 30000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
    QVERIFY(!icon.isEmpty());
    ShellDriver::click(icon.center());
    SHELL_WAIT(driver, shown(p) && p[u"popover"][u"active"].toBool(), 20000);
    const QJsonObject p = driver.probe();
    QVERIFY2(showsType(p, QStringLiteral("ModelSetupView")), qPrintable(QJsonDocument(p).toJson()));
    QVERIFY(!showsType(p, QStringLiteral("MainView")));
    QCOMPARE(kind(p), QStringLiteral("downloading"));
    QVERIFY(showsType(p, QStringLiteral("ProgressBar")));
    // Its footer is there all the same.
    QVERIFY(!ShellDriver::itemShowing(p, QStringLiteral("Quit")).isEmpty());
    ShellDriver::screenshot(QStringLiteral("download-setup-view"));
  }

  void quittingLeavesNoModelFile() {
    const QJsonObject p = driver.probe();
    ShellDriver::click(ShellDriver::itemShowing(p, QStringLiteral("Quit")).center());
    QVERIFY(driver.waitForExit(10000));
    QCOMPARE(driver.app()->exitCode(), 0);
    QVERIFY(!QFile::exists(ShellDriver::modelPath()));
    QCOMPARE(QDir(QFileInfo(ShellDriver::modelPath()).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }
};

QTEST_MAIN(DownloadTest)
#include "test_shell_download.moc"
