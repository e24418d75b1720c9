#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "model/ModelManager.h"
#include "model/PartFile.h"

namespace {

// What QNetworkReply holds before it stops reading from the socket, and what
// one read moves to the file: the body never piles up in memory.
constexpr qint64 readBufferBytes = 1 << 20;
constexpr qint64 chunkBytes = 256 << 10;

// Errors Qt derives from a complete response's status code; the status decides
// those. Every other error is a transport failure.
bool isStatusError(QNetworkReply::NetworkError error) {
  const int code = int(error);
  return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError ||
         (code >= 401 && code <= 499);
}

// One download, living on its own thread (the delegate queue). Its callbacks
// post each state change to the main thread as one assignment, in order.
class ModelDownload : public QObject {
 public:
  ModelDownload(ModelManager* manager, const QUrl& url, std::chrono::milliseconds timeout,
                std::shared_ptr<std::atomic<bool>> superseded)
      : manager(manager), url(url), timeout(timeout), superseded(std::move(superseded)), buffer(chunkBytes) {}

  void run() {
    if (!part.open(ModelManager::directory())) {
      // The folder can take no file: the same failure the move would meet.
      post(ModelManager::State::failed(part.error()));
      end();
      return;
    }
    client = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    reply = client->get(request);
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
      if (!superseded->load()) drain();
    });
    connect(reply, &QNetworkReply::finished, this, &ModelDownload::finished);
  }

 private:
  // Moves what has arrived to the file, then reports progress. Progress comes
  // from the bytes written, not from downloadProgress, which Qt withholds while
  // the read buffer is bounded.
  void drain() {
    const qint64 before = written;
    while (writeError.isEmpty() && reply->bytesAvailable() > 0) {
      const qint64 got = reply->read(buffer.data(), chunkBytes);
      if (got <= 0) break;
      if (!part.write(buffer.data(), got)) {
        writeError = part.error();
        reply->abort();
        return;
      }
      written += got;
    }
    if (written > before) progress();
  }

  // Only an announced length gives a fraction; without one the state stays at 0.
  void progress() {
    const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (expected < 1) return;
    post(ModelManager::State::downloading(std::min(1.0, double(written) / double(expected))));
  }

  void finished() {
    // Superseded: the thread is on its way out, and this body must not land.
    if (superseded->load()) return end();
    drain();
    const ModelManager::State outcome = decide();
    // Gone before anyone hears of the outcome.
    part.discard();
    post(outcome);
    end();
  }

  ModelManager::State decide() {
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    if (!writeError.isEmpty()) return ModelManager::State::failed(writeError);
    // Only the transfer timeout cancels a reply that is still wanted; Qt calls
    // that "Operation canceled", which would tell the user the wrong thing.
    if (error == QNetworkReply::OperationCanceledError)
      return ModelManager::State::failed(QStringLiteral("The server did not answer in time."));
    if (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isStatusError(error)))
      return ModelManager::State::failed(reply->errorString());
    if (status != 200 || part.size() <= ModelManager::minimumModelBytes)
      return ModelManager::State::failed(QStringLiteral("Download failed (HTTP %1).").arg(status));
    // Any large body is not a model: an error page, a file from the wrong address.
    if (!part.startsWith(ModelManager::ggufMagic()))
      return ModelManager::State::failed(QStringLiteral("Download failed: the file is not a language model."));
    if (!part.moveTo(ModelManager::modelPath())) return ModelManager::State::failed(part.error());
    return ModelManager::State::ready();
  }

  void post(const ModelManager::State& state) {
    QMetaObject::invokeMethod(
        manager,
        [manager = manager, superseded = superseded, state] {
          if (!superseded->load()) manager->setState(state);
        },
        Qt::QueuedConnection);
  }

  // The reply has ended: the thread stops and deletes this object on its way out.
  void end() {
    if (reply) reply->deleteLater();
    thread()->quit();
  }

  ModelManager* manager;
  QUrl url;
  std::chrono::milliseconds timeout;
  std::shared_ptr<std::atomic<bool>> superseded;
  std::vector<char> buffer;
  PartFile part;
  QString writeError;
  qint64 written = 0;
  QNetworkAccessManager* client = nullptr;
  QNetworkReply* reply = nullptr;
};

}  // namespace

void ModelManager::modelDidNotLoad() {
  modelIsBad = true;
  setState(State::failed(QStringLiteral("The language model file could not be loaded. Retry to download it again.")));
}

ModelManager::~ModelManager() {
  if (superseded) superseded->store(true);
  for (QThread* queue : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) {
    queue->quit();
    queue->wait();
  }
}

void ModelManager::start() {
  // The earlier download stops: its thread ends, which drops its connection and
  // its temporary file, and whatever it already posted is ignored.
  if (superseded) superseded->store(true);
  if (delegateQueue) delegateQueue->quit();
  if (std::exchange(modelIsBad, false)) QFile::remove(modelPath());
  superseded = std::make_shared<std::atomic<bool>>(false);
  setState(State::downloading(0.0));
  auto* queue = new QThread(this);
  auto* download = new ModelDownload(this, modelURL, transferTimeout, superseded);
  download->moveToThread(queue);
  connect(queue, &QThread::started, download, [download] { download->run(); });
  connect(queue, &QThread::finished, download, &QObject::deleteLater);
  connect(queue, &QThread::finished, queue, &QObject::deleteLater);
  delegateQueue = queue;
  queue->start();
}
