#include <QDir>
#include <QFileInfo>

#include "sources/DocumentReader.h"
#include "state/AppState.h"

namespace {

// The URL's last path component: the file name with its extension (an RTFD
// folder's URL may end in "/").
QString lastPathComponent(const QUrl& url) {
  if (!url.isLocalFile()) return url.fileName();
  return QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
}

}  // namespace

void AppState::loadFile(const QUrl& url) {
  const QString name = lastPathComponent(url);
  readSource(QStringLiteral("Reading ") + name + QStringLiteral("…"), name,
             [url] { return DocumentReader::read(url); });
}
