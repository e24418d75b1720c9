#include "model/ModelManager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ModelManager& ModelManager::shared() {
  // Function-local static: a thread-safe once-only initialisation.
  static ModelManager* instance = new ModelManager(defaultURL());
  return *instance;
}

ModelManager::ModelManager(const QUrl& url, QObject* parent) : QObject(parent), modelURL(url) {
  if (QFileInfo::exists(modelPath())) current = State::ready();
}

void ModelManager::setState(const State& state) {
  const bool changed = !(state == current);
  current = state;
  if (changed) Q_EMIT stateChanged();
}

QString ModelManager::directory() {
  // GenericDataLocation is $XDG_DATA_HOME (default ~/.local/share).
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString dir = base + QStringLiteral("/Brevio");
  QDir().mkpath(dir);
  return dir;
}

QString ModelManager::modelFileName() { return QStringLiteral("Qwen2.5-1.5B-Instruct-Q4_K_M.gguf"); }

QString ModelManager::modelPath() { return directory() + u'/' + modelFileName(); }

QUrl ModelManager::defaultURL() { return QUrl(QStringLiteral(BREVIO_MODEL_URL)); }
