#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

// A small HTTP/1.1 server on 127.0.0.1 for the fetch tests: one canned
// response per path, every request's raw bytes kept for inspection. It runs on
// the thread that made it, so the fetch under test must run on another.
class HttpServer : public QObject {
  Q_OBJECT

 public:
  struct Response {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
  };

  HttpServer();
  void route(const QByteArray& path, const Response& response) { routes.insert(path, response); }
  // "http://127.0.0.1:PORT" + path.
  QString url(const QByteArray& path) const;
  QString hostAndPort() const;

  // Raw bytes of each connection, in the order they arrived.
  QList<QByteArray> received;
  // The non-empty ones from index `first` on: the client may open a connection it never uses.
  QList<QByteArray> requestsSince(qsizetype first) const;
  QByteArray lastRequest() const { return requestsSince(0).value(requestsSince(0).size() - 1); }
  // The value of a request header, case-insensitive name; empty when absent.
  static QByteArray header(const QByteArray& request, const QByteArray& name);
  static bool hasHeader(const QByteArray& request, const QByteArray& name);

 private:
  void serve();
  QTcpServer server;
  QHash<QByteArray, Response> routes;
};
