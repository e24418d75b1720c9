#include "app/cli/Cli.h"
#include "core/AppError.h"
#include "summarize/Brevio.h"

namespace {

// Prints the text a source would give the application, cleaned as it would be stored.
int read(const QStringList& args) {
  if (args.size() > 1) {
    Cli::printError(QStringLiteral("brevio-cli: read takes one SOURCE"));
    return 2;
  }
  try {
    Cli::print(Brevio::normalize(Cli::readSource(args.value(0))) + u'\n');
    return 0;
  } catch (const AppError& error) {
    Cli::printError(error.message);
    return 1;
  }
}

const Cli::Registrar command(Cli::Command{
    QStringLiteral("read"), QStringLiteral("read [SOURCE]"),
    QStringLiteral("print the text Brevio reads from a file, web address or standard input (SOURCE absent or -)"),
    read});

}  // namespace
