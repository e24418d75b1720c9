#include <QElapsedTimer>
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
#include "model/PartInfo.h"
#include "sources/NetworkMessages.h"

namespace {

// What QNetworkReply holds before it stops reading from the socket, and what
// one read moves to the file: the body never piles up in memory.
constexpr qint64 readBufferBytes = 1 << 20;
constexpr qint64 chunkBytes = 256 << 10;

using NetworkMessages::isStatusError;

// A body that opens like a web page: an error or sign-in page served with 200.
bool looksLikePage(const QByteArray& contentType, const QByteArray& head) {
  const qsizetype semicolon = contentType.indexOf(';');
  const QByteArray media = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
  if (media == "text/html" || media == "application/xhtml+xml") return true;
  const QByteArray start = head.trimmed().left(15).toLower();
  return start.startsWith("<!doctype html") || start.startsWith("<html") || start.startsWith("<?xml");
}

// "5 kB", "2.5 MB", "340 MB".
QString sizeText(qint64 bytes) {
  if (bytes < 1'000'000) return QStringLiteral("%1 kB").arg(qRound64(double(bytes) / 1e3));
  return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', bytes < 10'000'000 ? 1 : 0);
}

// "bytes 100-199/1000": the first byte and the whole size (-1 where "*").
bool parseContentRange(const QByteArray& value, qint64& first, qint64& size) {
  const QByteArray v = value.trimmed();
  if (!v.startsWith("bytes ")) return false;
  const qsizetype dash = v.indexOf('-'), slash = v.indexOf('/');
  if (dash < 0 || slash < dash) return false;
  bool ok = false;
  first = v.mid(6, dash - 6).trimmed().toLongLong(&ok);
  if (!ok) return false;
  const QByteArray whole = v.mid(slash + 1).trimmed();
  size = whole == "*" ? -1 : whole.toLongLong(&ok);
  return ok;
}

// One download, living on a thread of its own (the job thread). Its callbacks
// post each state change to the main thread as one assignment, in order. The
// body goes to the kept part file, so a download that stops part way can go on
// later with a range request, checked by the server against the validator the
// first response gave (If-Range): a changed file on the server starts again.
class ModelDownload : public QObject {
 public:
  ModelDownload(ModelManager* manager, const QUrl& url, std::chrono::milliseconds timeout,
                std::shared_ptr<std::atomic<bool>> superseded)
      : manager(manager), url(url), timeout(timeout), superseded(std::move(superseded)), buffer(chunkBytes) {}

  // Stopped (Cancel, a newer start, Quit): what cannot be gone on with goes.
  ~ModelDownload() override {
    if (!resumable) dropPart();
  }

  void run() {
    if (ModelManager::directory().isEmpty()) {
      post(ModelManager::State::failed(
          QStringLiteral("Brevio has no folder for the model: HOME is not set to an absolute path.")));
      end();
      return;
    }
    ownsKept = part.openKept(ModelManager::partPath());
    if (!ownsKept) {
      // Another process is fetching into it (the CLI beside the application): this
      // download gets a file of its own, gone with it.
      if (!part.error().isEmpty() || !part.open(ModelManager::directory())) {
        // The folder can take no file: the same failure the move would meet.
        post(ModelManager::State::failed(part.error()));
        end();
        return;
      }
    } else {
      const PartInfo info = PartInfo::read(ModelManager::partInfoPath());
      const qint64 have = part.size();
      if (have > 0 && info.url == url.toString() && !info.validator.isEmpty()) {
        offset = have;
        known = info;
        resumable = true;  // kept through any answer short of one that replaces it
      } else if (have != 0 && !part.truncate()) {
        post(ModelManager::State::failed(part.error()));
        end();
        return;
      }
    }
    client = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    if (offset > 0) {
      request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
      request.setRawHeader("If-Range", known.validator.toUtf8());
    }
    reply = client->get(request);
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      if (!superseded->load()) headers();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
      if (!superseded->load()) drain();
    });
    connect(reply, &QNetworkReply::finished, this, &ModelDownload::finished);
    clock.start();
    samples.push_back({0, offset});
  }

 private:
  // The response's head decides where the body goes: after what the file holds
  // (the range asked for), or from the start (a whole body: the server ignores
  // ranges, or the file changed there). Any other status writes nothing.
  void headers() {
    if (accepting || !writeError.isEmpty()) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206 && offset > 0) {
      qint64 first = -1, size = -1;
      if (!parseContentRange(reply->rawHeader("Content-Range"), first, size) || first != offset) {
        // Not the part asked for: nothing of it may be glued on.
        writeError = QStringLiteral("The server sent the wrong part of the file. Retry to download it again.");
        discardOnEnd = true;
        reply->abort();
        return;
      }
      total = size > 0 ? size : 0;
    } else if (status == 200) {
      // A sign-in or error page served as a success: no model, and no progress.
      if (looksLikePage(reply->rawHeader("Content-Type"), {})) {
        webPage = true;
        return;
      }
      if (offset > 0 && !part.truncate()) {
        writeError = part.error();
        reply->abort();
        return;
      }
      offset = 0;
      samples = {{clock.elapsed(), 0}};
      const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      total = length > 0 ? length : 0;
    } else {
      return;
    }
    accepting = true;
    // What a later range request needs to go on: a strong validator, else the date.
    QByteArray validator = reply->rawHeader("ETag");
    if (validator.startsWith("W/")) validator.clear();
    if (validator.isEmpty()) validator = reply->rawHeader("Last-Modified");
    if (ownsKept) PartInfo{url.toString(), QString::fromUtf8(validator), total}.write(ModelManager::partInfoPath());
    resumable = !validator.isEmpty();
    // The whole size is known now, and a server that starts over takes the bar back.
    post(ModelManager::State::downloading(offset, total, -1));
  }

  // Moves what has arrived to the file, then reports progress. Progress comes
  // from the bytes written, not from downloadProgress, which Qt withholds while
  // the read buffer is bounded.
  void drain() {
    if (!accepting) {
      // A body that is not the model's (an error page) is read and dropped.
      if (!writeError.isEmpty()) return;
      headers();
      if (!accepting) {
        reply->readAll();
        return;
      }
    }
    const qint64 before = written;
    while (writeError.isEmpty() && reply->bytesAvailable() > 0) {
      const qint64 got = reply->read(buffer.data(), chunkBytes);
      if (got <= 0) break;
      if (!part.write(buffer.data(), got)) {
        writeError = part.error();
        discardOnEnd = true;
        reply->abort();
        return;
      }
      written += got;
    }
    if (written > before) progress();
  }

  // Bytes and time left from the speed over the last few seconds; the time only
  // once there is a few seconds' worth to judge by.
  void progress() {
    const qint64 now = clock.elapsed(), have = offset + written;
    if (now - samples.back().ms >= 250) samples.push_back({now, have});
    while (samples.size() > 2 && now - samples[1].ms > 8000) samples.erase(samples.begin());
    const Sample& from = samples.front();
    if (now - lastEstimateMs >= 1000 && now - from.ms >= 2000 && total > have && have > from.bytes) {
      const double perMs = double(have - from.bytes) / double(now - from.ms);
      secondsLeft = int(double(total - have) / perMs / 1000.0 + 0.5);
      lastEstimateMs = now;
    }
    post(ModelManager::State::downloading(have, total, total > 0 ? secondsLeft : -1));
  }

  void finished() {
    // Superseded or cancelled: the thread is on its way out; what was fetched stays
    // in the kept file for the next start.
    if (superseded->load()) return end();
    drain();
    const ModelManager::State outcome = decide();
    if (outcome.kind == ModelManager::Kind::ready || discardOnEnd || !resumable || part.size() <= 0) {
      dropPart();
      post(outcome);
    } else {
      // Gone on with by the next start (Retry).
      post(outcome.keeping(part.size(), total));
    }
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
      return ModelManager::State::failed(NetworkMessages::timedOut(reply->url()));
    if (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isStatusError(error)))
      return ModelManager::State::failed(
          NetworkMessages::failure(error, reply->url(), NetworkMessages::isPlainAnswer(*reply)));
    if (webPage)
      return ModelManager::State::failed(
          QStringLiteral("Download failed: %1 sent a web page, not the model. Check the address; the site may want "
                         "you to sign in first.")
              .arg(NetworkMessages::hostOf(reply->url())));
    if (!accepting) {
      // The kept bytes do not fit what the server has now: the next start begins again.
      if (status == 416) discardOnEnd = true;
      return ModelManager::State::failed(QStringLiteral("Download failed (HTTP %1).").arg(status));
    }
    discardOnEnd = true;  // whatever the verdict on a complete body, it is not gone on with
    if (total > 0 && part.size() < total)
      return ModelManager::State::failed(
          QStringLiteral("Download failed: the connection ended after %1 of %2. Try again.")
              .arg(sizeText(part.size()), sizeText(total)));
    if (part.size() <= ModelManager::minimumModelBytes || (total > 0 && part.size() != total)) {
      // A model's opening without the rest: a file cut short on the server.
      if (part.startsWith(ModelManager::ggufMagic()))
        return ModelManager::State::failed(
            QStringLiteral("Download failed: the server sent an incomplete model file (%1). Try again later.")
                .arg(sizeText(part.size())));
      if (looksLikePage({}, part.head(64)))
        return ModelManager::State::failed(
            QStringLiteral("Download failed: %1 sent a web page, not the model. Check the address; the site may want "
                           "you to sign in first.")
                .arg(NetworkMessages::hostOf(reply->url())));
      return ModelManager::State::failed(QStringLiteral("Download failed (HTTP %1).").arg(status));
    }
    // Any large body is not a model: an error page, a file from the wrong address.
    if (!part.startsWith(ModelManager::ggufMagic()))
      return ModelManager::State::failed(QStringLiteral("Download failed: the file is not a language model."));
    if (!part.moveTo(ModelManager::modelPath())) return ModelManager::State::failed(part.error());
    return ModelManager::State::ready();
  }

  void post(const ModelManager::State& state) { manager->postState(superseded, state); }

  void dropPart() {
    part.discard();
    if (ownsKept) QFile::remove(ModelManager::partInfoPath());
    ownsKept = false;
  }

  // The reply has ended: the thread stops and deletes this object on its way out.
  void end() {
    if (reply) reply->deleteLater();
    thread()->quit();
  }

  struct Sample {
    qint64 ms, bytes;
  };

  ModelManager* manager;
  QUrl url;
  std::chrono::milliseconds timeout;
  std::shared_ptr<std::atomic<bool>> superseded;
  std::vector<char> buffer;
  PartFile part;
  PartInfo known;
  QString writeError;
  qint64 offset = 0;   // what the file held when this response began
  qint64 written = 0;  // what this response added
  qint64 total = 0;
  bool ownsKept = false;  // the part is the kept file, not one of this download's own
  bool accepting = false, resumable = false, discardOnEnd = false;
  bool webPage = false;  // a 200 answer that is a web page
  QElapsedTimer clock;
  std::vector<Sample> samples;
  qint64 lastEstimateMs = -1'000'000;
  int secondsLeft = -1;
  QNetworkAccessManager* client = nullptr;
  QNetworkReply* reply = nullptr;
};

}  // namespace

void ModelManager::modelFailedToLoad() {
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

void ModelManager::stopJob() {
  // The earlier job stops: its thread ends, which drops its connection and closes
  // (and unlocks) its file, and whatever it already posted is ignored.
  if (superseded) superseded->store(true);
  if (jobThread) {
    jobThread->quit();
    jobThread->wait();
  }
}

void ModelManager::runJob(QObject* job, std::function<void()> run) {
  auto* queue = new QThread(this);
  job->moveToThread(queue);
  connect(queue, &QThread::started, job, std::move(run));
  connect(queue, &QThread::finished, job, &QObject::deleteLater);
  connect(queue, &QThread::finished, queue, &QObject::deleteLater);
  jobThread = queue;
  queue->start();
}

void ModelManager::start() {
  stopJob();
  if (std::exchange(modelIsBad, false)) QFile::remove(modelPath());
  superseded = std::make_shared<std::atomic<bool>>(false);
  // Where a kept part is gone on with, the bar starts where it stopped.
  const State kept = withKept(State::idle());
  setState(kept.received > 0 ? State::downloading(kept.received, kept.total, -1) : State::downloading(0.0));
  auto* download = new ModelDownload(this, modelURL, transferTimeout, superseded);
  runJob(download, [download] { download->run(); });
}

void ModelManager::cancel() {
  if (kind() != Kind::downloading) return;
  stopJob();
  setState(withKept(State::idle()));
}
