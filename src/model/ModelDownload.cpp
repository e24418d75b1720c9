#include "model/ModelManager.h"

#include <QThread>

// The download: replaced by the real client in its own change.
ModelManager::~ModelManager() = default;

void ModelManager::start() { setState(State::failed(QStringLiteral("Download failed (HTTP 0)."))); }
