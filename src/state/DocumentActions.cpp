#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <exception>
#include <thread>

#include "sources/DocumentReader.h"
#include "state/AppError.h"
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
  beginSourceAction(QStringLiteral("Reading ") + name + QStringLiteral("…"));

  // The outcome is applied on the main thread, and only while this object lives.
  const QPointer<AppState> self(this);
  auto post = [self](auto apply) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, apply = std::move(apply)] {
          if (self) apply(*self);
        },
        Qt::QueuedConnection);
  };
  std::thread([url, name, post] {
    try {
      const QString text = DocumentReader::read(url);
      post([text, name](AppState& state) { state.setSource(text, name); });
    } catch (const AppError& error) {
      const QString message = error.message;
      post([message](AppState& state) { state.failSourceAction(message); });
    } catch (const std::exception& error) {
      const QString message = QString::fromLocal8Bit(error.what());
      post([message](AppState& state) { state.failSourceAction(message); });
    }
  }).detach();
}
