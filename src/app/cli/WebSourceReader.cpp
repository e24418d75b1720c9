#include "app/cli/Cli.h"
#include "sources/DocumentReader.h"
#include "sources/HTMLText.h"

namespace {

// A SOURCE is a web address only when it names the http or https scheme; any
// other SOURCE is a path, even one that looks like a host name ("report.txt").
bool isWebAddress(const QString& source) {
  return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// A PDF, DOCX or picture at the address is read as the application reads it.
QString read(const QString& address) {
  return HTMLText::fetch(
      address, [](const QString& path, const QString& suffix) { return DocumentReader::readAs(path, suffix); });
}

const Cli::Registrar reader(Cli::SourceReader{0, isWebAddress, read});

}  // namespace
