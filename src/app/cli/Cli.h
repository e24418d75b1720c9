#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// brevio-cli's registry of subcommands and source readers. Each *Command.cpp
// adds itself with a static Registrar, so subcommands stay in files of their own.
namespace Cli {

struct Command {
  QString name;
  QString usage;                                    // e.g. "summarize [--style S] [SOURCE]"
  QString summary;                                  // one line for --help
  std::function<int(const QStringList& args)> run;  // args after the name; returns the exit status
};

// Reads a SOURCE argument that names something other than standard input.
struct SourceReader {
  int priority;  // lower runs first
  std::function<bool(const QString& source)> accepts;
  std::function<QString(const QString& source)> read;  // throws AppError
};

struct Registrar {
  explicit Registrar(Command command);
  explicit Registrar(SourceReader reader);
};

const QList<Command>& commands();

// The raw text of SOURCE: standard input for "-" or an empty source, else the
// first registered reader that accepts it (a web address with an http or https
// scheme; any other SOURCE is a path), else "No such file: SOURCE.".
// Throws AppError with the message the application would show.
QString readSource(const QString& source);

// Standard input, up to Input::textLimit bytes, decoded by Input::decodeText.
QString readStandardInput();

// The command line as the bytes it was given (main() sets it once).
void setRawArguments(int argc, char** argv);
// The bytes of the command-line argument that Qt decoded to `argument`: a file
// name that is not UTF-8 still names its file.
QByteArray encodedArgument(const QString& argument);

void printError(const QString& message);
void print(const QString& text);  // to standard output, flushed

}  // namespace Cli
