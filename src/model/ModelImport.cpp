#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <vector>

#include "model/ModelManager.h"
#include "model/PartFile.h"

namespace {

// Takes a model file already on disk into the model folder on the job thread:
// the same checks as a downloaded body, then a hard link (the file stays one file,
// whatever becomes of the original's name), else a copy through a part file.
class ModelImport : public QObject {
 public:
  ModelImport(ModelManager* manager, QString source, std::shared_ptr<std::atomic<bool>> superseded)
      : manager(manager), source(std::move(source)), superseded(std::move(superseded)) {}

  void run() {
    post(outcome());
    thread()->quit();
  }

 private:
  ModelManager::State outcome() {
    const QByteArray from = QFile::encodeName(source);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(qt_error_string(errno));
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    const qint64 size = ::lseek(fd, 0, SEEK_END);
    char magic[4] = {};
    const bool isModel = size > ModelManager::minimumModelBytes && ::pread(fd, magic, 4, 0) == 4 &&
                         QByteArray(magic, 4) == ModelManager::ggufMagic();
    if (!isModel) return failed(QStringLiteral("%1 is not a language model (a GGUF file).").arg(fileName()));

    const QString target = ModelManager::modelPath();
    const QString linked = target + QStringLiteral(".link-") + QString::number(::getpid());
    const QByteArray linkName = QFile::encodeName(linked);
    ::unlink(linkName.constData());
    if (::link(from.constData(), linkName.constData()) == 0) {
      if (::rename(linkName.constData(), QFile::encodeName(target).constData()) == 0) return ModelManager::State::ready();
      const QString error = qt_error_string(errno);
      ::unlink(linkName.constData());
      return failed(error);
    }
    return copy(fd, size);
  }

  // Another file system (a USB stick), or one that links nothing: a copy.
  ModelManager::State copy(int fd, qint64 size) {
    PartFile part;
    if (!part.open(ModelManager::directory())) return failed(part.error());
    std::vector<char> buffer(1 << 20);
    qint64 done = 0;
    int lastPercent = -1;
    while (done < size) {
      if (superseded->load()) return ModelManager::State::idle();
      const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return failed(got < 0 ? qt_error_string(errno) : QStringLiteral("The file ended early."));
      if (!part.write(buffer.data(), got)) return failed(part.error());
      done += got;
      if (const int percent = int(done * 100 / size); percent != lastPercent) {
        lastPercent = percent;
        ModelManager::State state = ModelManager::State::downloading(done, size, -1);
        state.message = QStringLiteral("Copying the model file\u2026");
        post(state);
      }
    }
    if (!part.moveTo(ModelManager::modelPath())) return failed(part.error());
    return ModelManager::State::ready();
  }

  QString fileName() const { return QFileInfo(source).fileName(); }
  ModelManager::State failed(const QString& why) const {
    return ModelManager::State::failed(QStringLiteral("Could not use %1: %2").arg(fileName(), why));
  }

  void post(const ModelManager::State& state) { manager->postState(superseded, state); }

  ModelManager* manager;
  QString source;
  std::shared_ptr<std::atomic<bool>> superseded;
};

}  // namespace

void ModelManager::useFile(const QUrl& file) {
  if (!file.isLocalFile()) return;
  stopJob();
  modelIsBad = false;
  superseded = std::make_shared<std::atomic<bool>>(false);
  State checking = State::downloading(0.0);
  checking.message = QStringLiteral("Checking the model file\u2026");
  setState(checking);
  auto* job = new ModelImport(this, file.toLocalFile(), superseded);
  runJob(job, [job] { job->run(); });
}
