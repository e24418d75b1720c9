#include "TestServer.h"

#include <sys/socket.h>
#include <zlib.h>

#include <QFile>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {

constexpr qint64 chunk = 64 << 10;

// chunk bytes of body from any offset: the pattern repeats every 251 bytes.
const QByteArray& pattern() {
  static const QByteArray bytes = [] {
    QByteArray b(chunk + 251, Qt::Uninitialized);
    for (qint64 i = 0; i < b.size(); ++i) b[i] = char(i % 251);  // the header is written apart
    return b;
  }();
  return bytes;
}

}  // namespace

// One connection: reads the request head, then plays the behaviour its path names.
class Connection : public QObject {
 public:
  Connection(QTcpSocket* socket, TestServer* server) : QObject(socket), socket(socket), server(server) {
    connect(socket, &QTcpSocket::readyRead, this, [this] { readHead(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  void resume() {
    total = announced;
    ending = Ending::close;
    pump();
  }

 private:
  enum class Ending { close, reset, stall, pause };

  void readHead() {
    if (started) return (void)socket->readAll();
    head += socket->readAll();
    if (head.startsWith("\x16\x03") && !server->tls) {
      started = true;
      answer("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n", "");
      return;
    }
    if (!head.contains("\r\n\r\n")) return;
    started = true;
    ++server->requestCount;
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QList<QByteArray> path = words.value(1).split('/');  // "", behaviour, argument
    const QByteArray behaviour = path.value(1);
    const qint64 n = path.value(2).toLongLong();
    const QByteArray routed = [&] {
      const QMutexLocker locked(&server->routesLock);
      return server->routes.value(words.value(1));
    }();
    if (!routed.isEmpty()) {
      socket->write(routed);
      socket->disconnectFromHost();
    } else if (behaviour == "loop") {
      answer("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n", "");
    } else if (behaviour == "chain") {
      answer("HTTP/1.1 302 Found\r\nLocation: /chain/" + QByteArray::number(n + 1) + "\r\nContent-Length: 0\r\n", "");
    } else if (behaviour == "toport") {
      answer("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + path.value(2) + "/\r\nContent-Length: 0\r\n", "");
    } else if (behaviour == "status") {
      answer(QByteArray("HTTP/1.1 ") + path.value(2) + " Status\r\nContent-Length: 6\r\n", "status");
    } else if (behaviour == "body") {
      send(n, n, true, Ending::close);
    } else if (behaviour == "nolength") {
      send(n, n, false, Ending::close);
    } else if (behaviour == "reset") {
      send(n, n / 2, true, Ending::reset);
    } else if (behaviour == "stallbody") {
      send(n, n / 2, true, Ending::stall);
    } else if (behaviour == "pausefirst") {
      const bool first = server->pauseFirstCount.fetch_add(1) == 0;
      if (first) server->paused.append(this);
      send(n, first ? n / 2 : n, true, first ? Ending::pause : Ending::close);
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
    } else if (behaviour == "endless") {
      // Chunked, never ending.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n");
      endless = true;
      pump();
    } else if (behaviour == "trickle") {
      // One byte every 200 ms: never silent long enough for an idle timeout.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n");
      auto* timer = new QTimer(this);
      connect(timer, &QTimer::timeout, this, [this] { socket->write("x"); });
      timer->start(200);
    } else if (behaviour == "gzipdamaged") {
      const QByteArray body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage that does not inflate", 38);
      answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n",
             body);
    } else if (behaviour == "gzipendless") {
      // A gzip stream of spaces without end: each chunk inflates a thousandfold.
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
          "Transfer-Encoding: chunked\r\n\r\n");
      gzip = std::make_unique<z_stream>();
      deflateInit2(gzip.get(), 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
      endless = true;
      pump();
    } else if (behaviour == "ranges" || behaviour == "noranges") {
      ranged(n, path.value(3), behaviour == "ranges");
    } else if (behaviour == "notmodel") {
      withHeader = false;
      send(n, n, true, Ending::close);
    }  // "stall": nothing
  }

  // The next piece of an endless body, as one chunk.
  QByteArray endlessPiece() {
    QByteArray data;
    if (gzip) {
      static const QByteArray spaces(1 << 20, ' ');
      QByteArray out(1 << 20, '\0');
      gzip->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(spaces.constData()));
      gzip->avail_in = uInt(spaces.size());
      gzip->next_out = reinterpret_cast<Bytef*>(out.data());
      gzip->avail_out = uInt(out.size());
      deflate(gzip.get(), Z_SYNC_FLUSH);
      out.resize(out.size() - qsizetype(gzip->avail_out));
      data = out;
    } else {
      data = QByteArray("<p>") + QByteArray(chunk, 'w') + "</p>\n";
    }
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
  }

  ~Connection() override {
    if (gzip) deflateEnd(gzip.get());
  }

  void answer(const QByteArray& head, const QByteArray& body) {
    socket->write(head + "Connection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

  // ETag `tag`; a Range whose If-Range names it gets the rest (206) when `honour`,
  // else the whole body. The next response drops its connection half way when the
  // server is told to.
  void ranged(qint64 length, const QByteArray& tag, bool honour) {
    QByteArray range, ifRange;
    for (const QByteArray& line : head.split('\n')) {
      const QByteArray l = line.trimmed();
      if (l.toLower().startsWith("range:")) range = l.mid(6).trimmed();
      if (l.toLower().startsWith("if-range:")) ifRange = l.mid(9).trimmed();
    }
    {
      std::lock_guard lock(server->rangesLock);
      server->rangesAsked.append(ifRange.isEmpty() ? range : range + ' ' + ifRange);
    }
    qint64 from = 0;
    if (honour && range.startsWith("bytes=") && range.endsWith('-') && ifRange == '"' + tag + '"')
      from = range.mid(6, range.size() - 7).toLongLong();
    const bool drop = server->dropNext.fetch_sub(1) > 0;
    if (!drop) server->dropNext.store(0);
    QByteArray headers = "HTTP/1.1 " + QByteArray(from > 0 ? "206 Partial Content" : "200 OK") +
                         "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nAccept-Ranges: bytes\r\n"
                         "ETag: \"" + tag + "\"\r\nContent-Length: " + QByteArray::number(length - from) + "\r\n";
    if (from > 0)
      headers += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(length - 1) + '/' +
                 QByteArray::number(length) + "\r\n";
    socket->write(headers + "\r\n");
    announced = length;
    sent = from;
    total = drop ? from + (length - from) / 2 : length;
    ending = !drop ? Ending::close : server->stallInterrupts.load() ? Ending::stall : Ending::reset;
    streaming = true;
    pump();
  }

  void send(qint64 length, qint64 limit, bool withLength, Ending end) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (withLength) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    socket->write(head + "\r\n");
    announced = length;
    total = limit;
    ending = end;
    streaming = true;
    pump();
  }

  // Keeps at most a few chunks queued in the socket, so neither side holds the body.
  void pump() {
    if (endless) {
      // A compressed piece is small: one per write, so other connections get their turn.
      if (gzip) {
        if (socket->bytesToWrite() == 0) socket->write(endlessPiece());
        return;
      }
      while (socket->bytesToWrite() < 4 * chunk) socket->write(endlessPiece());
      return;
    }
    if (!streaming) return;
    while (sent < total && socket->bytesToWrite() < 4 * chunk) {
      const qint64 size = std::min(chunk, total - sent);
      if (withHeader && sent == 0 && size >= 8) {
        socket->write(TestServer::modelHeader, 8);
        socket->write(pattern().constData() + 8, size - 8);
      } else {
        socket->write(pattern().constData() + sent % 251, size);
      }
      sent += size;
    }
    if (sent < total || socket->bytesToWrite() > 0) return;
    switch (ending) {
      case Ending::pause:
      case Ending::stall:
        return;
      case Ending::reset: {
        // Linger 0: closing sends RST instead of FIN.
        struct linger hard {
          1, 0
        };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        streaming = false;
        socket->abort();
        socket->deleteLater();
        return;
      }
      case Ending::close:
        streaming = false;
        socket->disconnectFromHost();
        return;
    }
  }

  QTcpSocket* socket;
  TestServer* server;
  QByteArray head;
  bool started = false, streaming = false, endless = false, withHeader = true;
  std::unique_ptr<z_stream> gzip;
  Ending ending = Ending::close;
  qint64 announced = 0, total = 0, sent = 0;
};

TestServer::TestServer() : TestServer(QString(), QString()) {}

TestServer::TestServer(const QString& certificatePath, const QString& keyPath) {
  QTcpServer* server = nullptr;
  if (certificatePath.isEmpty()) {
    server = new QTcpServer;
  } else {
    QFile certificate(certificatePath), key(keyPath);
    certificate.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    auto* secure = new QSslServer;
    secure->setSslConfiguration(configuration);
    server = secure;
    tls = true;
  }
  thread.start();
  QSemaphore listening;
  server->moveToThread(&thread);
  listener = server;
  QMetaObject::invokeMethod(server, [this, server, &listening] {
    server->listen(QHostAddress::LocalHost, 0);
    port = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
      while (QTcpSocket* socket = server->nextPendingConnection()) new Connection(socket, this);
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

void TestServer::releasePaused() {
  QMetaObject::invokeMethod(listener, [this] {
    for (const QPointer<Connection>& connection : std::as_const(paused))
      if (connection) connection->resume();
    paused.clear();
  });
}

void TestServer::route(const QByteArray& path, const QByteArray& headers, const QByteArray& body) {
  const QMutexLocker locked(&routesLock);
  routes.insert(path, "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
}

QUrl TestServer::url(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? u"https" : u"http").arg(port).arg(path));
}
