#include <QFileInfo>

#include "app/cli/Cli.h"
#include "core/Text.h"
#include "sources/HTMLText.h"

namespace {

// A SOURCE is a web address when nothing of that name exists in the file
// system and it names a scheme or looks like a host name.
bool isWebAddress(const QString& source) {
  if (QFileInfo::exists(source)) return false;
  if (source.contains(QLatin1String("://"))) return true;
  const QString trimmed = Text::trimmed(source);
  if (!trimmed.contains(u'.')) return false;
  for (QChar c : trimmed)
    if (Text::isWhitespace(c.unicode())) return false;
  return true;
}

const Cli::Registrar reader(Cli::SourceReader{50, isWebAddress, HTMLText::fetch});

}  // namespace
