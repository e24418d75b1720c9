#include "app/cli/Cli.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>

#include "core/AppError.h"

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

QString decodeText(const QByteArray& bytes, bool* ok) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError()) {
    *ok = true;
    return text;
  }
  // Every byte sequence is valid Latin-1.
  *ok = true;
  return QString::fromLatin1(bytes);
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

QString readPlainFile(const QString& path) {
  QFile file(path);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("Unsupported file type."));
  bool ok = false;
  return decodeText(file.readAll(), &ok);
}

QString readSource(const QString& source) {
  if (source.isEmpty() || source == u"-") {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) throw AppError(QStringLiteral("Could not read standard input."));
    bool ok = false;
    return decodeText(in.readAll(), &ok);
  }
  for (const SourceReader& reader : readerList())
    if (reader.accepts(source)) return reader.read(source);
  return readPlainFile(source);
}

void printError(const QString& message) {
  std::fputs(message.toLocal8Bit().constData(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void print(const QString& text) {
  std::fputs(text.toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace Cli
