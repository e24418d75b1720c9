#include <QFileInfo>
#include <QUrl>

#include "app/cli/Cli.h"
#include "sources/DocumentReader.h"

namespace {

// Any existing file or folder is read as the application reads a chosen document.
const Cli::Registrar documents(Cli::SourceReader{0, [](const QString& source) { return QFileInfo::exists(source); },
                                                 [](const QString& source) {
                                                   return DocumentReader::read(
                                                       QUrl::fromLocalFile(QFileInfo(source).absoluteFilePath()));
                                                 }});

}  // namespace
