#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

constexpr int answerWaitMs = 3000;
constexpr qint64 maxRequestBytes = 4096;
// Answers a client has not read yet: a launch reads its one answer at once, so
// a client past this only sends and never reads, and is dropped.
constexpr qint64 maxUnreadAnswerBytes = 64 << 10;
// Launches arrive one at a time (under the lock file); more connections open at
// once than this are no launches.
constexpr int maxConnections = 16;

bool ask(const QString& path, const QByteArray& request) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(answerWaitMs)) return false;
  socket.write(request + '\n');
  if (!socket.waitForBytesWritten(answerWaitMs)) return false;
  // The answer says the request was taken, not only written.
  while (!socket.canReadLine())
    if (socket.bytesAvailable() > maxRequestBytes || !socket.waitForReadyRead(answerWaitMs)) return false;
  return socket.readLine().trimmed() == "ok";
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + QStringLiteral("/" BREVIO_APP_ID ".socket");
}

bool SingleInstance::handOverToRunning(Request request) {
  const QString path = socketPath();
  // Two launches at once must not both find no one and both start listening.
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);
  lock.tryLock(answerWaitMs);
  if (ask(path, request == Request::hotkey ? QByteArrayLiteral("hotkey") : QByteArrayLiteral("show"))) return true;
  // Nobody answers: a socket left behind by an instance that was killed.
  QLocalServer::removeServer(path);
  server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (server->listen(path)) connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::serve);
  return false;
}

void SingleInstance::serve() {
  while (QLocalSocket* socket = server->nextPendingConnection()) {
    if (connections >= maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++connections;
    connect(socket, &QObject::destroyed, this, [this] { --connections; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      while (socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState) {
        const QByteArray request = socket->readLine().trimmed();
        if (request.isEmpty()) continue;  // a blank line asks nothing
        if (socket->bytesToWrite() > maxUnreadAnswerBytes) {
          socket->abort();
          return;
        }
        if (request == "show") {
          socket->write("ok\n");
          Q_EMIT showRequested();
        } else if (request == "hotkey") {
          socket->write("ok\n");
          Q_EMIT hotkeyRequested();
        } else if (request == "probe" && probe) {
          socket->write(probe() + '\n');
        } else {
          socket->write("unknown\n");
        }
        socket->flush();
      }
      // A request is one short line: a longer one, without its line feed, is no request.
      if (socket->bytesAvailable() > maxRequestBytes) socket->abort();
    });
  }
}
