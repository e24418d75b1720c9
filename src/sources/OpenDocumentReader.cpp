// OpenDocument (ODT, ODP, ODS and their flat XML forms) and EPUB: the text of
// their XML, as the reader of the document sees it.
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "core/AppError.h"
#include "core/Text.h"
#include "sources/DocumentFile.h"
#include "sources/DocumentReader.h"
#include "sources/HTMLText.h"

namespace DocumentReader {

namespace {

// Appends character data the way OpenDocument and HTML lay it out: runs of white
// space become one space, none at a line's start.
void appendCollapsed(QString& out, QStringView text) {
  for (const QChar c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      if (!out.isEmpty() && !out.endsWith(u' ') && !out.endsWith(u'\n') && !out.endsWith(u'\t')) out += u' ';
    } else if (c == QChar(0x00AD)) {
      // A soft hyphen only marks where a word may break.
    } else if (c == QChar(0x2011)) {
      out += u'-';
    } else {
      out += c;
    }
  }
}

void endLine(QString& out) {
  while (out.endsWith(u' ')) out.chop(1);
  out += u'\n';
}

// content.xml (or a flat document): paragraphs and headings a line each, a table's
// cells a tab apart and its rows a line each, notes after the body; tracked
// deletions, comments, speaker notes, headers and footers left out.
class OpenDocumentText {
 public:
  QString run(const QString& xml) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
      switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
          start(reader);
          break;
        case QXmlStreamReader::EndElement:
          end(reader.qualifiedName());
          break;
        case QXmlStreamReader::Characters:
          if (skipDepth == 0 && paragraphDepth > 0) appendCollapsed(out(), reader.text());
          break;
        default:
          break;
      }
    }
    if (notes.isEmpty()) return body;
    return body + u'\n' + notes;
  }

 private:
  static bool skipped(QStringView name) {
    static const QStringView names[] = {u"text:tracked-changes",
                                        u"office:annotation",
                                        u"presentation:notes",
                                        u"text:note-citation",
                                        u"office:master-styles",
                                        u"office:styles",
                                        u"office:meta",
                                        u"office:settings",
                                        u"svg:title",
                                        u"svg:desc",
                                        u"office:forms",
                                        u"text:sequence-decls"};
    for (const QStringView skip : names)
      if (name == skip) return true;
    return false;
  }

  void start(const QXmlStreamReader& reader) {
    const QStringView name = reader.qualifiedName();
    if (skipDepth > 0 || skipped(name)) {
      ++skipDepth;
      return;
    }
    if (name == u"text:p" || name == u"text:h") {
      ++paragraphDepth;
    } else if (name == u"text:note-body") {
      ++noteDepth;
    } else if (name == u"table:table-cell" || name == u"table:covered-table-cell") {
      ++cellDepth;
    } else if (name == u"text:s") {
      const int count = std::clamp(reader.attributes().value(QLatin1String("text:c")).toInt(), 1, 1000);
      if (paragraphDepth > 0) out() += QString(count, u' ');
    } else if (name == u"text:tab") {
      if (paragraphDepth > 0) out() += u'\t';
    } else if (name == u"text:line-break") {
      if (paragraphDepth > 0) out() += u'\n';
    }
  }

  void end(QStringView name) {
    if (skipDepth > 0) {
      --skipDepth;
      return;
    }
    QString& text = out();
    if (name == u"text:p" || name == u"text:h") {
      --paragraphDepth;
      if (noteDepth > 0) {
        endLine(notes);
        return;
      }
      if (cellDepth > 0 && noteDepth == 0) {
        if (!text.endsWith(u'\t') && !text.endsWith(u'\n')) text += u' ';
      } else {
        endLine(text);
      }
    } else if (name == u"text:note-body") {
      --noteDepth;
    } else if (name == u"table:table-cell" || name == u"table:covered-table-cell") {
      while (text.endsWith(u' ')) text.chop(1);
      if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\t')) text += u'\t';
      --cellDepth;
    } else if (name == u"table:table-row") {
      while (text.endsWith(u'\t') || text.endsWith(u' ')) text.chop(1);
      if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
    } else if (name == u"draw:page" || name == u"table:table") {
      if (!text.isEmpty() && !text.endsWith(QStringLiteral("\n\n"))) endLine(text);
    }
  }

  QString& out() { return noteDepth > 0 ? notes : body; }

  QString body, notes;
  int skipDepth = 0, paragraphDepth = 0, noteDepth = 0, cellDepth = 0;
};

}  // namespace

// XHTML, as EPUB holds it: block elements a line each, head, scripts and styles
// left out. Markup that is no XML (HTML's named entities) goes the web reader's way.
QString xhtmlText(const QString& xml) {
  static const QStringList blocks{u"p"_qs,       u"div"_qs,        u"h1"_qs,    u"h2"_qs,         u"h3"_qs,
                                  u"h4"_qs,      u"h5"_qs,         u"h6"_qs,    u"li"_qs,         u"tr"_qs,
                                  u"br"_qs,      u"dt"_qs,         u"dd"_qs,    u"blockquote"_qs, u"pre"_qs,
                                  u"section"_qs, u"figcaption"_qs, u"table"_qs, u"hr"_qs,         u"aside"_qs};
  QXmlStreamReader reader(xml);
  QString out;
  int skipDepth = 0, preDepth = 0;
  bool inBody = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    const QString name = reader.name().toString().toLower();
    if (token == QXmlStreamReader::StartElement) {
      if (name == u"body") inBody = true;
      if (skipDepth > 0 || name == u"head" || name == u"script" || name == u"style") ++skipDepth;
      if (name == u"pre") ++preDepth;
      if ((name == u"td" || name == u"th") && !out.isEmpty() && !out.endsWith(u'\n')) out += u'\t';
    } else if (token == QXmlStreamReader::EndElement) {
      if (skipDepth > 0) {
        --skipDepth;
        continue;
      }
      if (name == u"pre") --preDepth;
      if (blocks.contains(name) && !out.isEmpty() && !out.endsWith(u'\n')) endLine(out);
    } else if (token == QXmlStreamReader::Characters && skipDepth == 0 && inBody) {
      if (preDepth > 0)
        out += reader.text();
      else
        appendCollapsed(out, reader.text());
    }
  }
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
    return HTMLText::readerText(xml);
  return out;
}

QString openDocumentText(const QString& xml) { return OpenDocumentText().run(xml); }

namespace {

QString utf8Member(const Input::File& file, const QString& member, const QString& name) {
  const QByteArray bytes = DocumentFile::zipMember(file, member, name);
  if (!QByteArrayView(bytes).isValidUtf8()) return {};
  return QString::fromUtf8(bytes);
}

// The value of `attribute` on every `element` of an XML text, in order.
QList<QXmlStreamAttributes> elements(const QString& xml, QStringView element) {
  QList<QXmlStreamAttributes> found;
  QXmlStreamReader reader(xml);
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
      found.append(reader.attributes());
  return found;
}

// A path inside the archive, relative to the folder of `from`; empty when it leaves the archive.
QString memberPath(const QString& from, const QString& href) {
  const QString decoded = QUrl::fromPercentEncoding(href.section(u'#', 0, 0).toUtf8());
  const qsizetype slash = from.lastIndexOf(u'/');
  const QString joined = (slash >= 0 ? from.left(slash + 1) : QString()) + decoded;
  const QString clean = QDir::cleanPath(joined);
  if (clean.startsWith(QStringLiteral("..")) || clean.startsWith(u'/')) return {};
  return clean;
}

void checkSize(const QString& text, const QString& name) {
  if (text.size() > Input::textLimit)
    throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
}

}  // namespace

QString readOpenDocument(const Input::File& file, const QString& name) {
  const QString xml = utf8Member(file, QStringLiteral("content.xml"), name);
  if (xml.isEmpty()) throw AppError(QStringLiteral("Could not read the OpenDocument file."));
  return openDocumentText(xml);
}

QString readEPUB(const Input::File& file, const QString& name) {
  const QString unreadable = QStringLiteral("Could not read the EPUB file.");
  const QString container = utf8Member(file, QStringLiteral("META-INF/container.xml"), name);
  const QList<QXmlStreamAttributes> roots = elements(container, u"rootfile");
  if (roots.isEmpty()) throw AppError(unreadable);
  const QString opfPath = roots.first().value(QLatin1String("full-path")).toString();
  const QString opf = utf8Member(file, opfPath, name);
  if (opf.isEmpty()) throw AppError(unreadable);
  QHash<QString, QString> manifest;
  for (const QXmlStreamAttributes& item : elements(opf, u"item"))
    manifest.insert(item.value(QLatin1String("id")).toString(), item.value(QLatin1String("href")).toString());
  // The chapters in the order of the spine, the order a reader turns the pages.
  QString text;
  for (const QXmlStreamAttributes& itemref : elements(opf, u"itemref")) {
    const QString member = memberPath(opfPath, manifest.value(itemref.value(QLatin1String("idref")).toString()));
    if (member.isEmpty()) continue;
    const QString chapter = Text::trimmed(xhtmlText(utf8Member(file, member, name)));
    if (chapter.isEmpty()) continue;
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    text += chapter;
    checkSize(text, name);
  }
  return text;
}

}  // namespace DocumentReader
