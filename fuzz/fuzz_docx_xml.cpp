// The DOCX XML stripping on arbitrary text: no crash, no sanitizer report, and
// the same result as removing "<[^>]+>" with a regular expression.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "sources/DocumentReader.h"
#include "sources/HTMLText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = DocumentReader::docxText(xml);

  QString expected = xml;
  expected.replace(QStringLiteral("</w:p>"), QStringLiteral("\n"));
  expected.replace(QStringLiteral("<w:tab/>"), QStringLiteral("\t"));
  expected.replace(QStringLiteral("<w:br/>"), QStringLiteral("\n"));
  static const QRegularExpression tag(QStringLiteral("<[^>]+>"), QRegularExpression::CaseInsensitiveOption |
                                                                     QRegularExpression::DotMatchesEverythingOption);
  expected.remove(tag);
  if (text != HTMLText::decodeEntities(expected)) std::abort();
  return 0;
}
