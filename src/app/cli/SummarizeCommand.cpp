#include <QFileInfo>

#include "app/cli/Cli.h"
#include "core/AppError.h"
#include "core/CancelToken.h"
#include "core/Text.h"
#include "model/ModelManager.h"
#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"

namespace {

std::optional<Brevio::SummaryLength> lengthFromName(const QString& name) {
  if (name == u"brief") return Brevio::SummaryLength::brief;
  if (name == u"balanced") return Brevio::SummaryLength::balanced;
  if (name == u"detailed") return Brevio::SummaryLength::detailed;
  return std::nullopt;
}

std::optional<Brevio::SummaryMode> modeFromOption(const QString& name) {
  if (name == u"bullets") return Brevio::SummaryMode::bullets;
  if (name == u"executive") return Brevio::SummaryMode::executive;
  if (name == u"tldr") return Brevio::SummaryMode::tldr;
  if (name == u"actions") return Brevio::SummaryMode::actions;
  return std::nullopt;
}

// Streams only what is new each time, holding back whitespace at either end so
// the printed answer equals the trimmed final one.
class Streamer {
 public:
  void update(const QString& soFar) {
    const QString visible = Text::trimmed(soFar);
    if (visible.startsWith(printed)) {
      Cli::print(visible.mid(printed.size()));
      printed = visible;
    }
  }
  void finish(const QString& final) {
    if (final.startsWith(printed))
      Cli::print(final.mid(printed.size()));
    else
      Cli::print(QStringLiteral("\n") + final);
    Cli::print(QStringLiteral("\n"));
  }

 private:
  QString printed;
};

int summarize(const QStringList& args) {
  Brevio::SummaryMode mode = Brevio::SummaryMode::bullets;
  Brevio::SummaryLength length = Brevio::SummaryLength::balanced;
  QString model;
  QString source;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == u"--style" && hasValue) {
      const auto chosen = modeFromOption(args[++i]);
      if (!chosen) {
        Cli::printError(QStringLiteral("brevio-cli: --style is one of bullets, executive, tldr, actions"));
        return 2;
      }
      mode = *chosen;
    } else if (arg == u"--length" && hasValue) {
      const auto chosen = lengthFromName(args[++i]);
      if (!chosen) {
        Cli::printError(QStringLiteral("brevio-cli: --length is one of brief, balanced, detailed"));
        return 2;
      }
      length = *chosen;
    } else if (arg == u"--model" && hasValue) {
      model = args[++i];
    } else if (arg.startsWith(u"--") && arg != u"-") {
      Cli::printError(QStringLiteral("brevio-cli: unknown or incomplete option %1").arg(arg));
      return 2;
    } else if (source.isEmpty()) {
      source = arg;
    } else {
      Cli::printError(QStringLiteral("brevio-cli: summarize takes one SOURCE"));
      return 2;
    }
  }
  const QString path = model.isEmpty() ? ModelManager::modelPath() : model;
  if (!QFileInfo::exists(path)) {
    Cli::printError(
        QStringLiteral("No language model at %1. Start Brevio once to download it, or pass --model FILE.").arg(path));
    return 1;
  }
  try {
    const QString text = Brevio::normalize(Cli::readSource(source));
    if (text.isEmpty()) {
      Cli::printError(QStringLiteral("Nothing to summarize yet."));
      return 1;
    }
    const auto token = std::make_shared<CancelToken>();
    Streamer streamer;
    LlamaEngine engine;
    const Brevio::Generate generate =
        [&engine, &path](const QString&, const QString& system, const QString& user, int maxTokens,
                         const CancelTokenPtr& t, const Brevio::Update& onUpdate, const Brevio::Progress& onPrompt) {
          return engine.generate(path, system, user, maxTokens, t, onUpdate, onPrompt);
        };
    if (const auto covered = Brevio::coverage(text)) Cli::printError(Brevio::coverageText(*covered));
    Cli::printError(QStringLiteral("Loading model…"));
    const QString result = Brevio::run(
        text, mode, length, token, [](const QString& status) { Cli::printError(status); },
        [&streamer](const QString& output) { streamer.update(output); }, generate);
    streamer.finish(result);
    return 0;
  } catch (const AppError& error) {
    Cli::printError(error.message);
    return 1;
  }
}

const Cli::Registrar command(Cli::Command{
    QStringLiteral("summarize"),
    QStringLiteral("summarize [--style bullets|executive|tldr|actions] [--length brief|balanced|detailed] "
                   "[--model FILE] [SOURCE]"),
    QStringLiteral("summarize a file, web address or standard input (SOURCE absent or -); the answer streams "
                   "to standard output"),
    summarize});

}  // namespace
