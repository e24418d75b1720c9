#include "HttpServer.h"

#include <QTcpSocket>

HttpServer::HttpServer() {
  server.listen(QHostAddress::LocalHost);
  connect(&server, &QTcpServer::newConnection, this, &HttpServer::serve);
}

QString HttpServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }

QString HttpServer::url(const QByteArray& path) const {
  return QStringLiteral("http://") + hostAndPort() + QString::fromLatin1(path);
}

QList<QByteArray> HttpServer::requestsSince(qsizetype first) const {
  QList<QByteArray> requests;
  for (const QByteArray& r : received.mid(first))
    if (!r.isEmpty()) requests.append(r);
  return requests;
}

QByteArray HttpServer::header(const QByteArray& request, const QByteArray& name) {
  for (const QByteArray& line : request.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

bool HttpServer::hasHeader(const QByteArray& request, const QByteArray& name) {
  for (const QByteArray& line : request.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void HttpServer::serve() {
  while (QTcpSocket* socket = server.nextPendingConnection()) {
    const qsizetype index = received.size();
    received.append(QByteArray());
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
      received[index] += socket->readAll();
      const QByteArray& request = received[index];
      // A TLS greeting gets what a plain server answers to bytes that are no request.
      if (request.startsWith("\x16\x03")) {
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
      }
      if (!request.contains("\r\n\r\n")) return;
      const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
      const QByteArray path = first.value(1);
      const Response response = routes.value(path, Response{404, {}, "no such page"});
      QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
      for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
      if (response.status != 204 && response.status != 304)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
      out += "Connection: close\r\n\r\n";
      if (response.status != 204 && response.status != 304) out += response.body;
      socket->write(out);
      socket->disconnectFromHost();
    });
  }
}
