// DOCX: the text a reader of the document sees, from word/document.xml and its notes.
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <vector>

#include "core/AppError.h"
#include "sources/DocumentFile.h"
#include "sources/DocumentReader.h"

namespace DocumentReader {

namespace {

// One pass over WordprocessingML. Only the characters of w:t runs are text: the
// anchoring data of drawings, deleted runs (w:delText, w:del, w:moveFrom) and field
// instructions (w:instrText, and whatever lies between a field's begin and separate
// marks) are not. Of mc:AlternateContent only the first choice counts, so a text box
// given twice (DrawingML and its VML fallback) is read once, after the paragraph
// that anchors it.
class WordText {
 public:
  QString run(const QString& xml) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);  // fragments need no declarations
    while (!reader.atEnd()) {
      switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
          start(reader);
          break;
        case QXmlStreamReader::EndElement:
          end(reader.qualifiedName());
          break;
        case QXmlStreamReader::Characters:
          if (!skipping() && inText && fields.empty()) out().append(reader.text());
          break;
        default:
          break;
      }
    }
    while (!boxes.empty()) closeBox();
    return body + pendingBoxes;
  }

 private:
  // Elements whose whole content is left out.
  static bool skipped(QStringView name, const QXmlStreamAttributes& attributes) {
    if (name == u"w:del" || name == u"w:moveFrom" || name == u"mc:Fallback" || name == u"w:pPr" || name == u"w:rPr" ||
        name == u"w:sectPr" || name == u"w:instrText" || name == u"w:delText" || name == u"w:delInstrText")
      return true;
    // The separators between the body and the notes.
    if (name == u"w:footnote" || name == u"w:endnote") {
      const QStringView type = attributes.value(QLatin1String("w:type"));
      return !type.isEmpty() && type != u"normal";
    }
    return false;
  }

  void start(const QXmlStreamReader& reader) {
    const QStringView name = reader.qualifiedName();
    const QXmlStreamAttributes attributes = reader.attributes();
    parents.push_back(name.toString());
    if (skipDepth > 0 || skipped(name, attributes)) {
      ++skipDepth;
      return;
    }
    if (name == u"mc:Choice") {
      // Only the first choice of an alternate content is read.
      if (!choiceTaken.empty() && choiceTaken.back()) {
        ++skipDepth;
        return;
      }
      if (!choiceTaken.empty()) choiceTaken.back() = true;
    } else if (name == u"mc:AlternateContent") {
      choiceTaken.push_back(false);
    } else if (name == u"w:txbxContent") {
      boxes.emplace_back();
    } else if (name == u"w:t") {
      inText = true;
    } else if (name == u"w:fldChar") {
      const QStringView type = attributes.value(QLatin1String("w:fldCharType"));
      if (type == u"begin")
        fields.push_back(true);
      else if (type == u"separate" && !fields.empty())
        fields.pop_back();  // the result follows, and is text
      else if (type == u"end" && !fields.empty())
        fields.pop_back();  // a field without a result
    } else if (fields.empty() && parent() == u"w:r") {
      if (name == u"w:tab")
        out().append(u'\t');
      else if (name == u"w:br" || name == u"w:cr")
        out().append(u'\n');
      else if (name == u"w:noBreakHyphen")
        out().append(u'-');
    }
  }

  void end(QStringView name) {
    parents.pop_back();
    if (skipDepth > 0) {
      --skipDepth;
      return;
    }
    if (name == u"w:t") {
      inText = false;
    } else if (name == u"w:p") {
      out().append(u'\n');
      // A text box's paragraphs follow the paragraph that anchors it.
      if (boxes.empty() && !pendingBoxes.isEmpty()) body += std::exchange(pendingBoxes, QString());
    } else if (name == u"w:txbxContent") {
      closeBox();
    } else if (name == u"mc:AlternateContent" && !choiceTaken.empty()) {
      choiceTaken.pop_back();
    }
  }

  void closeBox() {
    QString text = std::move(boxes.back());
    boxes.pop_back();
    (boxes.empty() ? pendingBoxes : boxes.back()) += text;
  }

  QString& out() { return boxes.empty() ? body : boxes.back(); }
  bool skipping() const { return skipDepth > 0; }
  QStringView parent() const { return parents.size() >= 2 ? QStringView(parents[parents.size() - 2]) : QStringView(); }

  QString body, pendingBoxes;
  std::vector<QString> boxes;     // the text boxes being read, innermost last
  std::vector<QString> parents;   // the open elements
  std::vector<bool> choiceTaken;  // per open mc:AlternateContent
  std::vector<bool> fields;       // per field still in its instruction
  int skipDepth = 0;
  bool inText = false;
};

}  // namespace

QString docxText(const QString& xml) { return WordText().run(xml); }

QString readDOCX(const QUrl& url) {
  const QString unreadable = QStringLiteral("Could not read the DOCX file.");
  const QString path = QDir::cleanPath(url.toLocalFile());
  const QString name = QFileInfo(path).fileName();
  const Input::File file = DocumentFile::open(path, unreadable);
  const QByteArray document = DocumentFile::zipMember(file, QStringLiteral("word/document.xml"), name);
  if (document.isEmpty() || !QByteArrayView(document).isValidUtf8()) throw AppError(unreadable);
  QString text = docxText(QString::fromUtf8(document));
  // Footnotes, then endnotes, after the body, as a printed page has them.
  for (const QString& notes : {QStringLiteral("word/footnotes.xml"), QStringLiteral("word/endnotes.xml")}) {
    const QByteArray xml = DocumentFile::zipMember(file, notes, name);
    if (xml.isEmpty() || !QByteArrayView(xml).isValidUtf8()) continue;
    const QString noteText = docxText(QString::fromUtf8(xml));
    if (noteText.trimmed().isEmpty()) continue;
    text += u'\n' + noteText;
    if (text.size() > Input::textLimit)
      throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  }
  return text;
}

}  // namespace DocumentReader
