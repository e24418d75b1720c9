#include "model/ModelManager.h"

#include <QDir>
#include <QFileInfo>

#include "core/Places.h"

#include "model/PartInfo.h"

ModelManager::ModelManager(const QUrl& url, QObject* parent) : QObject(parent), modelURL(url) {
  // A download stopped in an earlier run is offered to go on with.
  current = QFileInfo::exists(modelPath()) ? State::ready() : withKept(State::idle());
}

ModelManager::State ModelManager::withKept(State state) const {
  const PartInfo info = PartInfo::read(partInfoPath());
  const qint64 size = QFileInfo(partPath()).size();
  // Only what a range request can go on with counts as kept.
  if (size > 0 && info.url == modelURL.toString() && !info.validator.isEmpty()) return state.keeping(size, info.total);
  return state.keeping(0, 0);
}

QString ModelManager::partPath() { return modelPath() + QStringLiteral(".part"); }

QString ModelManager::partInfoPath() { return modelPath() + QStringLiteral(".part.json"); }

QString ModelManager::sizeWords(qint64 bytes) {
  if (bytes < 1'000'000) return QStringLiteral("%1 kB").arg(bytes / 1000);
  if (bytes < 1'000'000'000) return QStringLiteral("%1 MB").arg(bytes / 1'000'000);
  return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / 1e9, 'f', 1));
}

QString ModelManager::timeWords(int seconds) {
  if (seconds < 60) return QStringLiteral("less than a minute left");
  const int minutes = (seconds + 30) / 60;
  if (minutes < 60) return QStringLiteral("%1 min left").arg(minutes);
  return QStringLiteral("%1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString ModelManager::progressText() const {
  if (current.kind != Kind::downloading) return {};
  QString text = current.total > 0 ? sizeWords(current.received) + QStringLiteral(" of ") + sizeWords(current.total)
                                   : sizeWords(current.received);
  if (current.total > 0 && current.secondsLeft >= 0)
    text += QStringLiteral(" \u00b7 ") + timeWords(current.secondsLeft);
  if (!current.message.isEmpty()) text = current.message + u' ' + text;
  return text;
}

QString ModelManager::sizeText() const {
  if (canResume() && current.total > 0)
    return QStringLiteral("%1 of %2 downloaded so far.").arg(sizeWords(current.received), sizeWords(current.total));
  if (canResume()) return QStringLiteral("%1 downloaded so far.").arg(sizeWords(current.received));
  return QStringLiteral("The download is about %1.").arg(sizeWords(expectedModelBytes));
}

void ModelManager::setState(const State& state) {
  const bool changed = !(state == current);
  current = state;
  if (changed) Q_EMIT stateChanged();
}

void ModelManager::postState(const std::shared_ptr<std::atomic<bool>>& superseded, const State& state) {
  QMetaObject::invokeMethod(
      this,
      [this, superseded, state] {
        if (!superseded->load()) setState(state);
      },
      Qt::QueuedConnection);
}

QString ModelManager::directory() {
  // $XDG_DATA_HOME (default ~/.local/share); without a home there is no folder,
  // never one under the working folder.
  const QString base = Places::dataHome();
  if (base.isEmpty()) return {};
  const QString dir = base + QStringLiteral("/Brevio");
  QDir().mkpath(dir);
  return dir;
}

QString ModelManager::modelFileName() { return QStringLiteral("Qwen2.5-1.5B-Instruct-Q4_K_M.gguf"); }

QString ModelManager::modelPath() {
  const QString dir = directory();
  return dir.isEmpty() ? QString() : dir + u'/' + modelFileName();
}

QUrl ModelManager::defaultURL() { return QUrl(QStringLiteral(BREVIO_MODEL_URL)); }
