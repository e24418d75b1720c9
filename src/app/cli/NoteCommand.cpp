#include "app/cli/Cli.h"
#include "core/AppError.h"
#include "core/Text.h"
#include "state/DailyNote.h"
#include "summarize/Brevio.h"

namespace {

std::optional<Brevio::SummaryMode> styleFromName(const QString& name) {
  if (name == u"bullets") return Brevio::SummaryMode::bullets;
  if (name == u"executive") return Brevio::SummaryMode::executive;
  if (name == u"tldr") return Brevio::SummaryMode::tldr;
  if (name == u"actions") return Brevio::SummaryMode::actions;
  return std::nullopt;
}

int note(const QStringList& args) {
  QString label;
  Brevio::SummaryMode mode = Brevio::SummaryMode::bullets;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == u"--label" && hasValue) {
      label = args[++i];
    } else if (arg == u"--style" && hasValue) {
      const auto chosen = styleFromName(args[++i]);
      if (!chosen) {
        Cli::printError(QStringLiteral("brevio-cli: --style is one of bullets, executive, tldr, actions"));
        return 2;
      }
      mode = *chosen;
    } else {
      Cli::printError(QStringLiteral("brevio-cli: unknown or incomplete option %1").arg(arg));
      return 2;
    }
  }
  try {
    // Decoded as every source is, and trimmed like a finished summary, so piping
    // `summarize` in adds no stray line feeds.
    const QString text = Text::trimmed(Cli::readStandardInput());
    if (text.isEmpty()) {
      Cli::printError(QStringLiteral("Nothing to add to the note."));
      return 1;
    }
    Cli::print(DailyNote::append(label, Brevio::modeName(mode), text) + u'\n');
    return 0;
  } catch (const AppError& error) {
    Cli::printError(error.message);
    return 1;
  }
}

const Cli::Registrar command(Cli::Command{
    QStringLiteral("note"), QStringLiteral("note [--label L] [--style bullets|executive|tldr|actions]"),
    QStringLiteral("append standard input to today's note in the documents folder's \"Brevio Notes\"; prints the "
                   "file's path"),
    note});

}  // namespace
