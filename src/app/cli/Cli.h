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
  QString usage;    // e.g. "summarize [--style S] [SOURCE]"
  QString summary;  // one line for --help
  std::function<int(const QStringList& args)> run;  // args after the name; returns the exit status
};

// Reads a SOURCE argument that names something other than standard input.
struct SourceReader {
  int priority;                                       // lower runs first
  std::function<bool(const QString& source)> accepts;
  std::function<QString(const QString& source)> read;  // throws AppError
};

struct Registrar {
  explicit Registrar(Command command);
  explicit Registrar(SourceReader reader);
};

const QList<Command>& commands();

// The raw text of SOURCE: standard input for "-" or an empty source, else the
// first registered reader that accepts it, else the file read as plain text.
// Throws AppError with the message the application would show.
QString readSource(const QString& source);

// Plain text of a file: UTF-8, else Latin-1; "Unsupported file type." when unreadable.
QString readPlainFile(const QString& path);

void printError(const QString& message);
void print(const QString& text);  // to standard output, flushed

}  // namespace Cli
