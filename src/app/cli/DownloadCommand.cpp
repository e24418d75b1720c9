#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <cstdio>

#include "app/cli/Cli.h"
#include "model/ModelManager.h"

namespace {

void printProgress(int percent, bool terminal) {
  std::fprintf(stderr, terminal ? "\rDownloading the model… %d%%" : "Downloading the model… %d%%\n", percent);
  std::fflush(stderr);
}

int download(const QStringList& args) {
  QUrl url = ModelManager::defaultURL();
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == u"--url" && i + 1 < args.size()) {
      // Only a web address: a local file (or any other scheme) is no download.
      url = QUrl(args[++i], QUrl::StrictMode);
      const QString scheme = url.scheme();
      if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        Cli::printError(QStringLiteral("brevio-cli: --url takes an http or https address"));
        return 2;
      }
    } else {
      Cli::printError(QStringLiteral("brevio-cli: unknown or incomplete option %1").arg(args[i]));
      return 2;
    }
  }
  const QString path = ModelManager::modelPath();
  if (path.isEmpty()) {
    Cli::printError(QStringLiteral("Brevio has no folder for the model: HOME is not set to an absolute path."));
    return 1;
  }
  const QFileInfo existing(path);
  if (existing.isFile()) {
    Cli::printError(QStringLiteral("The model is already in place: %1").arg(path));
    return 0;
  }
  // Anything else in the model's place (a folder, a dangling link) is not a model.
  if (existing.exists() || existing.isSymLink()) {
    Cli::printError(QStringLiteral("%1 is in the model's place and is not a model file: move it away, then download "
                                   "again.")
                        .arg(path));
    return 1;
  }

  ModelManager manager(url);
  // Started before the progress is watched: the download's first state (0 %) is
  // no progress, only bytes that come are.
  manager.start();
  QEventLoop loop;
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  int shown = -1;
  QObject::connect(&manager, &ModelManager::stateChanged, &loop, [&] {
    switch (manager.kind()) {
      case ModelManager::Kind::downloading: {
        const int percent = int(manager.fraction() * 100.0);
        if (percent != shown) printProgress(shown = percent, terminal);
        break;
      }
      case ModelManager::Kind::ready:
      case ModelManager::Kind::failed:
      case ModelManager::Kind::idle:
        if (terminal && shown >= 0) std::fputc('\n', stderr);
        loop.quit();
        break;
    }
  });
  if (manager.kind() == ModelManager::Kind::downloading) loop.exec();
  if (manager.kind() != ModelManager::Kind::ready) {
    Cli::printError(manager.message());
    return 1;
  }
  Cli::printError(QStringLiteral("The model is in place: %1").arg(path));
  return 0;
}

const Cli::Registrar registrar(Cli::Command{
    QStringLiteral("download"), QStringLiteral("download [--url URL]"),
    QStringLiteral("download the language model into its place (once; from URL instead of the usual host)"), download});

}  // namespace
