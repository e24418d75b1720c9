#pragma once

#include <QThread>
#include <QUrl>
#include <atomic>

// An HTTP server on 127.0.0.1, on a thread of its own, whose behaviour is the
// request's path:
//   /status/N           status N with a short body
//   /body/N             200 with N bytes and Content-Length
//   /nolength/N         200 with N bytes, ended by closing the connection
//   /reset/N            Content-Length N, then a connection reset after N/2 bytes
//   /redirect/N         302 to /body/N
//   /garbage            bytes that are not HTTP, then close
//   /close              close without answering
//   /short/N            Content-Length N, headers only, then close
//   /stall              read the request, answer nothing
//   /stallbody/N        Content-Length N, N/2 bytes, then nothing
//   /pausefirst/N       like /stallbody/N the first time, like /body/N afterwards
// Bodies are made as they are sent; byte i of a body is bodyByte(i).
class TestServer {
 public:
  TestServer();
  ~TestServer();
  QUrl url(const QString& path) const;
  int requests() const { return requestCount.load(); }
  static char bodyByte(qint64 offset) { return char(offset % 251); }

  std::atomic<int> requestCount{0};
  std::atomic<int> pausedFirst{0};

 private:
  QThread thread;
  quint16 port = 0;
};
