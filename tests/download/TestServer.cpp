#include "TestServer.h"

#include <sys/socket.h>

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr qint64 chunk = 64 << 10;

// chunk bytes of body from any offset: the pattern repeats every 251 bytes.
const QByteArray& pattern() {
  static const QByteArray bytes = [] {
    QByteArray b(chunk + 251, Qt::Uninitialized);
    for (qint64 i = 0; i < b.size(); ++i) b[i] = TestServer::bodyByte(i);
    return b;
  }();
  return bytes;
}

// One connection: reads the request head, then plays the behaviour its path names.
class Connection : public QObject {
 public:
  Connection(QTcpSocket* socket, std::atomic<int>* requests, std::atomic<int>* pausedFirst)
      : QObject(socket), socket(socket), requests(requests), pausedFirst(pausedFirst) {
    connect(socket, &QTcpSocket::readyRead, this, [this] { readHead(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

 private:
  void readHead() {
    if (started) return (void)socket->readAll();
    head += socket->readAll();
    if (!head.contains("\r\n\r\n")) return;
    started = true;
    ++*requests;
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QList<QByteArray> path = words.value(1).split('/');  // "", behaviour, argument
    const QByteArray behaviour = path.value(1);
    const qint64 n = path.value(2).toLongLong();
    if (behaviour == "status") {
      answer(QByteArray("HTTP/1.1 ") + path.value(2) + " Status\r\nContent-Length: 6\r\n", "status");
    } else if (behaviour == "body") {
      send(n, n, true);
    } else if (behaviour == "nolength") {
      send(n, n, false);
    } else if (behaviour == "reset") {
      send(n, n / 2, true);
      reset = true;
    } else if (behaviour == "stallbody") {
      send(n, n / 2, true);
      stall = true;
    } else if (behaviour == "pausefirst") {
      const bool first = pausedFirst->fetch_add(1) == 0;
      send(n, first ? n / 2 : n, true);
      stall = first;
    } else if (behaviour == "redirect") {
      answer("HTTP/1.1 302 Found\r\nLocation: /body/" + path.value(2) + "\r\nContent-Length: 0\r\n", "");
    } else if (behaviour == "garbage") {
      socket->write("\x01\x02garbage that is no HTTP at all\xff\xfe\r\n\r\nmore");
      socket->disconnectFromHost();
    } else if (behaviour == "close") {
      socket->disconnectFromHost();
    } else if (behaviour == "short") {
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(n) + "\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    }  // "stall": nothing
  }

  void answer(const QByteArray& head, const QByteArray& body) {
    socket->write(head + "Connection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

  void send(qint64 announced, qint64 limit, bool withLength) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (withLength) head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    socket->write(head + "\r\n");
    total = limit;
    streaming = true;
    pump();
  }

  // Keeps at most a few chunks queued in the socket, so neither side holds the body.
  void pump() {
    if (!streaming) return;
    while (sent < total && socket->bytesToWrite() < 4 * chunk) {
      const qint64 size = std::min(chunk, total - sent);
      socket->write(pattern().constData() + sent % 251, size);
      sent += size;
    }
    if (sent < total || socket->bytesToWrite() > 0) return;
    streaming = false;
    if (stall) return;
    if (reset) {
      // Linger 0: closing sends RST instead of FIN.
      struct linger hard {
        1, 0
      };
      ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      socket->abort();
      socket->deleteLater();
      return;
    }
    socket->disconnectFromHost();
  }

  QTcpSocket* socket;
  std::atomic<int>* requests;
  std::atomic<int>* pausedFirst;
  QByteArray head;
  bool started = false, streaming = false, reset = false, stall = false;
  qint64 total = 0, sent = 0;
};

}  // namespace

TestServer::TestServer() {
  thread.start();
  QSemaphore listening;
  auto* server = new QTcpServer;
  server->moveToThread(&thread);
  QMetaObject::invokeMethod(server, [this, server, &listening] {
    server->listen(QHostAddress::LocalHost, 0);
    port = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
      while (QTcpSocket* socket = server->nextPendingConnection()) new Connection(socket, &requestCount, &pausedFirst);
    });
    QObject::connect(&thread, &QThread::finished, server, [server] { delete server; });
    listening.release();
  });
  listening.acquire();
}

TestServer::~TestServer() {
  thread.quit();
  thread.wait();
}

QUrl TestServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}
