#include <QCoreApplication>
#include <QTextStream>

#include "app/cli/Cli.h"
#include "summarize/LlamaEngine.h"

namespace {
void printHelp() {
  QString text = QStringLiteral(
      "Usage: brevio-cli COMMAND [OPTIONS]\n"
      "Summarize text on this machine with Brevio's local language model.\n\nCommands:\n");
  for (const Cli::Command& command : Cli::commands())
    text += QStringLiteral("  %1\n      %2\n").arg(command.usage, command.summary);
  text += QStringLiteral("\n  --help       show this help\n  --version    show the version\n");
  Cli::print(text);
}
}  // namespace

int main(int argc, char** argv) {
  LlamaEngine::initializeBackend();
  Cli::setRawArguments(argc, argv);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Brevio"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BREVIO_VERSION));
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty() || args.first() == u"--help" || args.first() == u"-h" || args.first() == u"help") {
    printHelp();
    return args.isEmpty() ? 2 : 0;
  }
  if (args.first() == u"--version") {
    Cli::print(QStringLiteral("brevio-cli %1\n").arg(QStringLiteral(BREVIO_VERSION)));
    return 0;
  }
  const QString name = args.takeFirst();
  for (const Cli::Command& command : Cli::commands())
    if (command.name == name) return command.run(args);
  Cli::printError(QStringLiteral("brevio-cli: unknown command \"%1\"; see brevio-cli --help").arg(name));
  return 2;
}
