#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <mutex>

class Connection;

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
//   /pausefirst/N       200 with N bytes; the first such request pauses after N/2
//                       bytes until releasePaused()
//   /notmodel/N         like /body/N, without the GGUF header
//   /endless            an HTML body in chunks that never ends
//   /trickle            an HTML body of 100,000 bytes, one byte every 200 ms
//   /gzipdamaged        a gzip-encoded body that does not inflate
//   /gzipendless        a gzip-encoded body inflating without end
//   /ranges/N/TAG       200 with N bytes and ETag "TAG", or 206 with the rest for a Range
//                       whose If-Range is "TAG"; after interruptNext(k), the next k responses
//                       end half way through what they send
//   /noranges/N/TAG     the same, always the whole body (a server without ranges)
//   /loop               302 to itself
//   /chain/N            302 to /chain/N+1, without end
//   /toport/P           302 to http://127.0.0.1:P/
//   any path given to route(): that response
// A TLS greeting on the plain server gets "400 Bad Request", as a real one answers.
// Bodies are made as they are sent; byte i of a body is bodyByte(i): a GGUF
// header (magic and version 3), then a pattern.
class TestServer {
 public:
  TestServer();
  // Over TLS with this certificate and key (PEM files): https:// addresses.
  TestServer(const QString& certificatePath, const QString& keyPath);
  ~TestServer();
  QUrl url(const QString& path) const;
  int requests() const { return requestCount.load(); }
  // Sends the rest of every paused body.
  void releasePaused();
  // The next `count` responses of /ranges and /noranges end half way: with a connection
  // reset, or (`stall`) with silence.
  void interruptNext(int count, bool stall = false) {
    stallInterrupts.store(stall);
    dropNext.store(count);
  }
  // The Range and If-Range headers of each /ranges and /noranges request, in order
  // ("bytes=N- \"TAG\"", "" for none).
  QList<QByteArray> ranges() const {
    std::lock_guard lock(rangesLock);
    return rangesAsked;
  }
  // Answers `path` with status 200, these headers (Content-Length is added) and body.
  void route(const QByteArray& path, const QByteArray& headers, const QByteArray& body);
  static constexpr char modelHeader[] = "GGUF\x03\x00\x00\x00";
  static char bodyByte(qint64 offset) { return offset < 8 ? modelHeader[offset] : char(offset % 251); }

 private:
  friend class Connection;
  std::atomic<int> requestCount{0};
  std::atomic<int> pauseFirstCount{0};
  std::atomic<int> dropNext{0};
  std::atomic<bool> stallInterrupts{false};
  mutable std::mutex rangesLock;
  QList<QByteArray> rangesAsked;
  QList<QPointer<Connection>> paused;  // touched on the thread only
  mutable QMutex routesLock;
  QHash<QByteArray, QByteArray> routes;  // path: the whole response
  QThread thread;
  QObject* listener = nullptr;  // lives on the thread
  quint16 port = 0;
  bool tls = false;
};
