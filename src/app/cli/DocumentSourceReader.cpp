#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "app/cli/Cli.h"
#include "core/AppError.h"
#include "core/Input.h"
#include "sources/DocumentReader.h"

namespace {

bool exists(const QString& source) {
  // The name as bytes; a dangling link or a pipe exists too, and its reader says why it cannot be read.
  return Input::File::openEncoded(Cli::encodedArgument(source), true).status() != Input::File::Status::missing;
}

// Any existing file or folder is read as the application reads a chosen document.
QString readFile(const QString& source, QString& notice) {
  const QByteArray encoded = Cli::encodedArgument(source);
  if (QFile::encodeName(QFile::decodeName(encoded)) == encoded)
    return DocumentReader::read(QUrl::fromLocalFile(QFileInfo(source).absoluteFilePath()), {}, &notice);
  // A name that is not UTF-8 cannot pass through a QString: the reader gets the
  // opened file under a name of plain ASCII, and the type from the name's suffix.
  const Input::File file = Input::File::openEncoded(encoded, true);
  if (!file.isOpen()) {
    const QString why = file.failureMessage(source);
    throw AppError(why.isEmpty() ? QStringLiteral("Unsupported file type.") : why);
  }
  const QByteArray suffix = encoded.mid(encoded.lastIndexOf('/') + 1);
  const qsizetype dot = suffix.lastIndexOf('.');
  return DocumentReader::readAs(file.procPath(), dot > 0 ? QString::fromLatin1(suffix.mid(dot + 1)) : QString(), {},
                                &notice);
}

// What the read left out goes to standard error, beside the progress.
QString read(const QString& source) {
  QString notice;
  QString text = readFile(source, notice);
  if (!notice.isEmpty()) Cli::printError(notice);
  return text;
}

const Cli::Registrar documents(Cli::SourceReader{50, exists, read});

}  // namespace
