#include "app/cli/Cli.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "core/AppError.h"
#include "core/Input.h"

namespace Cli {

namespace {
QList<Command>& commandList() {
  static QList<Command> list;
  return list;
}
QList<SourceReader>& readerList() {
  static QList<SourceReader> list;
  return list;
}

QList<QByteArray>& rawArguments() {
  static QList<QByteArray> list;
  return list;
}
}  // namespace

Registrar::Registrar(Command command) { commandList().append(std::move(command)); }

Registrar::Registrar(SourceReader reader) {
  auto& list = readerList();
  list.append(std::move(reader));
  std::stable_sort(list.begin(), list.end(),
                   [](const SourceReader& a, const SourceReader& b) { return a.priority < b.priority; });
}

const QList<Command>& commands() { return commandList(); }

void setRawArguments(int argc, char** argv) {
  QList<QByteArray>& list = rawArguments();
  list.clear();
  for (int i = 0; i < argc; ++i) list.append(QByteArray(argv[i]));
}

QByteArray encodedArgument(const QString& argument) {
  // Qt decodes the command line lossily; the bytes that decode to this argument
  // are the name the file system knows.
  for (const QByteArray& raw : rawArguments())
    if (QFile::decodeName(raw) == argument) return raw;
  return QFile::encodeName(argument);
}

QString readStandardInput() {
  bool tooLarge = false;
  std::optional<QByteArray> bytes = Input::readStream(STDIN_FILENO, Input::textLimit, &tooLarge);
  if (tooLarge)
    throw AppError(Input::tooLargeMessage(QStringLiteral("Standard input"), QStringLiteral("text"), Input::textLimit));
  if (!bytes) throw AppError(QStringLiteral("Could not read standard input."));
  return Input::decodeText(std::move(*bytes));
}

QString readSource(const QString& source) {
  if (source.isEmpty() || source == u"-") return readStandardInput();
  for (const SourceReader& reader : readerList())
    if (reader.accepts(source)) return reader.read(source);
  throw AppError(QStringLiteral("No such file: ") + source + u'.');
}

void printError(const QString& message) {
  // A file name or a server's words can hold terminal controls: each control
  // character is shown, not sent (line feeds and tabs stay).
  QString shown;
  shown.reserve(message.size());
  for (const QChar c : message) {
    const char16_t u = c.unicode();
    const bool control = (u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F);
    if (control)
      shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else
      shown += c;
  }
  const QByteArray bytes = shown.toLocal8Bit() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

void print(const QString& text) {
  // Every byte, whatever the text holds.
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace Cli
