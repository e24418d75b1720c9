#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/SingleInstance.h"

namespace {

// The next launch is still answered.
bool answersALaunch(SingleInstance& instance) {
  QSignalSpy shown(&instance, &SingleInstance::showRequested);
  QLocalSocket next;
  next.connectToServer(SingleInstance::socketPath());
  if (!next.waitForConnected(3000)) return false;
  next.write("show\n");
  QElapsedTimer clock;
  clock.start();
  while (!next.canReadLine() && clock.elapsed() < 5000) {
    if (next.state() != QLocalSocket::ConnectedState) return false;
    next.waitForReadyRead(50);
    QCoreApplication::processEvents();
  }
  return next.readLine() == "ok\n" && shown.size() == 1;
}

}  // namespace

// The single-instance socket reads requests of one short line, keeps few answers
// for a client that never reads them, and takes few connections at once: a flood
// of any kind is cut off, and the instance goes on answering the next launch.
class InstanceSocketTest : public QObject {
  Q_OBJECT

  QTemporaryDir runtime;
  std::unique_ptr<SingleInstance> instance;

 private Q_SLOTS:
  void init() {
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    instance = std::make_unique<SingleInstance>();
    QVERIFY(!instance->handOverToRunning());
  }
  void cleanup() { instance.reset(); }

  void floodIsCutOff_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("hangsUp");  // the server ends the connection
    QTest::addColumn<qint64>("total");  // what the client sends at most
    // Far more than a request could be, never a line feed.
    QTest::newRow("endless line") << QByteArray(64 << 10, 'x') << true << (qint64(16) << 20);
    // Each asks for an answer the client never reads.
    QTest::newRow("requests never read") << QByteArray("nonsense\n").repeated(8 << 10) << true << (qint64(16) << 20);
    // Blank lines ask nothing: no answer piles up, and the connection may stay.
    QTest::newRow("empty lines never read") << QByteArray(64 << 10, '\n') << false << (qint64(2) << 20);
  }
  void floodIsCutOff() {
    QFETCH(QByteArray, piece);
    QFETCH(bool, hangsUp);
    QFETCH(qint64, total);
    // A plain socket, as a hostile client has: it never reads, so every answer stays
    // with the server.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    const struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } closeAtEnd{fd};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // All of it, or until the server hangs up.
    qint64 sent = 0;
    bool closed = false;
    QElapsedTimer clock;
    clock.start();
    while (sent < total && !closed && clock.elapsed() < 20000) {
      const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += n;
      if (n < 0 && errno != EAGAIN && errno != EINTR) closed = true;
      QCoreApplication::processEvents();
    }
    if (hangsUp) {
      QVERIFY2(closed, qPrintable(QStringLiteral("%1 bytes taken").arg(sent)));
    } else {
      QVERIFY(!closed);
      QCOMPARE(sent, total);
      QTest::qWait(200);
      int unread = -1;
      QCOMPARE(::ioctl(fd, FIONREAD, &unread), 0);
      QCOMPARE(unread, 0);  // not one answer
    }
    QVERIFY(answersALaunch(*instance));
  }

  // Connections past the bound are closed at once; launches go on being answered
  // once the crowd leaves.
  void connectionsAreBounded() {
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    for (int i = 0; i < 40; ++i) {
      crowd.push_back(std::make_unique<QLocalSocket>());
      crowd.back()->connectToServer(SingleInstance::socketPath());
      QVERIFY(crowd.back()->waitForConnected(3000));
    }
    auto open = [&] {
      int count = 0;
      for (const auto& socket : crowd) count += socket->state() == QLocalSocket::ConnectedState;
      return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(open() <= 16, 5000);
    QVERIFY(open() > 0);
    crowd.clear();
    QTRY_VERIFY_WITH_TIMEOUT(answersALaunch(*instance), 5000);
  }
};

QTEST_GUILESS_MAIN(InstanceSocketTest)
#include "test_instance_socket.moc"
