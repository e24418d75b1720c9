// What ends while the popover is closed reaches the user through the desktop's
// notification service: here dunst, a real org.freedesktop.Notifications daemon on the
// test's own session bus. A finished summary is posted with its "Copy" action (which
// puts the summary on the clipboard), a failed summary and a failed model download with
// their messages; with the popover open nothing is posted.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

QByteArray dunstctl(const QStringList& arguments) {
  QByteArray out;
  ShellDriver::run(QStringLiteral("dunstctl"), arguments, &out);
  return out.trimmed();
}
int displayed() { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt(); }
// The notifications dunst showed, newest first, as "summary: body" lines; the ones
// shown now are closed into its history to be read.
QStringList closeAndRead() {
  dunstctl({QStringLiteral("close-all")});
  QByteArray out;
  ShellDriver::run(QStringLiteral("dunstctl"), {QStringLiteral("history")}, &out);
  QStringList lines;
  for (const QJsonValue& group : QJsonDocument::fromJson(out).object()[u"data"].toArray())
    for (const QJsonValue& n : group.toArray())
      lines << n[u"summary"][u"data"].toString() + QStringLiteral(": ") + n[u"body"][u"data"].toString();
  return lines;
}

// A server on 127.0.0.1 that answers every request after `delayMs` with `response`.
class LateServer : public QTcpServer {
 public:
  LateServer(QByteArray response, int delayMs) : response(std::move(response)), delayMs(delayMs) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        QTimer::singleShot(this->delayMs, socket, [this, socket] {
          socket->write(this->response);
          socket->disconnectFromHost();
        });
      }
    });
  }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
  }

 private:
  QByteArray response;
  int delayMs;
};

QByteArray page() {
  QByteArray body = "<html><head><title>Harbour works</title></head><body><article>";
  for (int i = 0; i < 12; ++i) body += "<p>The harbour works start in May and the ferries move to the north pier.</p>";
  body += "</article></body></html>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

class NotifyTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;

  // The application again, started anew (dunst keeps running).
  void relaunch(const QString& program = {}, const QStringList& environment = {}) {
    dunstctl({QStringLiteral("close-all")});
    QVERIFY(driver.launch(program, environment));
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
  }

  bool open() {
    if (shown(driver.probe())) return true;
    QTest::qWait(500);
    ShellDriver::click(icon.center());
    return driver.waitFor([](const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }, 20000);
  }

 private Q_SLOTS:
  void initTestCase() {
    driver.startHelper(QStringLiteral("dunst"), {});
    QTRY_VERIFY_WITH_TIMEOUT(dunstctl({QStringLiteral("is-paused")}) == "false", 10000);
    ShellDriver::installModel(QStringLiteral("slow"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
  }

  void aSummaryFinishedWhileClosedIsPostedWithCopy() {
    QString text;
    while (text.size() < 700) text += QStringLiteral("The launch moves to May and Dana reviews the budget. ");
    QProcess clip;
    clip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    QVERIFY(clip.waitForStarted());
    clip.write(text.toUtf8());
    clip.closeWriteChannel();
    QVERIFY(clip.waitForFinished(5000));

    QVERIFY(open());
    ShellDriver::click(ShellDriver::itemShowing(driver.probe(), QStringLiteral("Use Clipboard")).center());
    SHELL_WAIT(driver, working(p), 10000);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    SHELL_WAIT(driver, !shown(p), 10000);
    QCOMPARE(displayed(), 0);
    SHELL_WAIT(driver, !working(p), 120000);
    const QString output = driver.probe()[u"state"][u"output"].toString();
    QVERIFY(!output.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 10000);
    ShellDriver::screenshot(QStringLiteral("notification-summary"));

    // The notification's action: the summary on the clipboard.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QByteArray now;
          ShellDriver::run(QStringLiteral("xclip"),
                           {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &now);
          return QString::fromUtf8(now) == output;
        }(),
        10000);
    dunstctl({QStringLiteral("close-all")});
    QTRY_COMPARE_WITH_TIMEOUT(displayed(), 0, 5000);
  }

  void nothingIsPostedWithThePopoverOpen() {
    QVERIFY(open());
    ShellDriver::click(ShellDriver::itemShowing(driver.probe(), QStringLiteral("Summarize")).center());
    SHELL_WAIT(driver, working(p), 10000);
    SHELL_WAIT(driver, !working(p), 120000);
    QVERIFY(shown(driver.probe()));
    QTest::qWait(1000);
    QCOMPARE(displayed(), 0);
  }

  // A page that comes after the popover was closed, with a model file that does not load:
  // the summary's failure is posted with its message, and a model that did not load is
  // no failed download.
  void aSummaryFailedWhileClosedIsPosted() {
    LateServer server(page(), 2500);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    {
      QFile model(ShellDriver::modelPath());
      QVERIFY(model.open(QIODevice::WriteOnly | QIODevice::Truncate));
      model.write(QByteArray(4096, 'x'));
    }
    relaunch();
    QVERIFY(open());
    ShellDriver::click(ShellDriver::itemShowing(driver.probe(), QStringLiteral("Web")).center());
    SHELL_WAIT(driver, p[u"state"][u"tab"].toString() == u"Web", 5000);
    ShellDriver::click(
        ShellDriver::itemShowing(driver.probe(), QStringLiteral("https://example.com/article")).center());
    SHELL_WAIT(driver, p[u"popover"][u"active"].toBool(), 5000);
    ShellDriver::xdotool({QStringLiteral("type"), server.url("/harbour")});
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    SHELL_WAIT(driver, working(p), 10000);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    SHELL_WAIT(driver, !shown(p), 10000);
    SHELL_WAIT(driver, !working(p) && !p[u"state"][u"errorMessage"].toString().isEmpty(), 60000);
    const QString message = driver.probe()[u"state"][u"errorMessage"].toString();
    QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 10000);
    ShellDriver::screenshot(QStringLiteral("notification-summary-failed"));
    QTest::qWait(1000);  // a second notification would be up by now
    const QStringList posted = closeAndRead();
    QVERIFY2(posted.contains(QStringLiteral("The summary failed: ") + message), qPrintable(posted.join(u'\n')));
    QVERIFY2(posted.filter(QStringLiteral("download")).isEmpty(), qPrintable(posted.join(u'\n')));
  }

  // A model download that fails once the popover was closed is posted with its message.
  void aDownloadFailedWhileClosedIsPosted() {
    LateServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 2500);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QFile::remove(ShellDriver::modelPath());
    relaunch(BuildTree::bin(QStringLiteral("brevio-test-build")),
             {QStringLiteral("BREVIO_TEST_MODEL_URL=") + server.url("/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf")});
    QVERIFY(open());
    SHELL_WAIT(driver, !ShellDriver::itemShowing(p, QStringLiteral("Download model")).isEmpty(), 10000);
    ShellDriver::click(ShellDriver::itemShowing(driver.probe(), QStringLiteral("Download model")).center());
    SHELL_WAIT(driver, p[u"model"][u"kind"].toString() == u"downloading", 10000);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    SHELL_WAIT(driver, !shown(p), 10000);
    SHELL_WAIT(driver, p[u"model"][u"kind"].toString() == u"failed", 30000);
    const QString message = driver.probe()[u"model"][u"message"].toString();
    QVERIFY(!message.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(displayed(), 1, 10000);
    ShellDriver::screenshot(QStringLiteral("notification-download-failed"));
    const QStringList posted = closeAndRead();
    QVERIFY2(posted.contains(QStringLiteral("The model download failed: ") + message), qPrintable(posted.join(u'\n')));
  }
};

QTEST_MAIN(NotifyTest)
#include "test_shell_notify.moc"
