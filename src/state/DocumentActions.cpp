#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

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
             [self = QPointer<AppState>(this), url](const CancelTokenPtr& token) {
               QString notice;
               QString text = DocumentReader::read(url, token, &notice);
               if (!notice.isEmpty()) postNotice(self, notice);
               return text;
             });
}

void AppState::postNotice(const QPointer<AppState>& self, const QString& message) {
  // Posted to the application object, so a state object gone meanwhile is never touched.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, message] {
        if (self) self->flash(message);
      },
      Qt::QueuedConnection);
}
