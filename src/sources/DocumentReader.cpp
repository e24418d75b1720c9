#include "sources/DocumentReader.h"

#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "core/AppError.h"
#include "core/Input.h"
#include "sources/DocumentFile.h"
#include "sources/HTMLText.h"
#include "sources/OCR.h"
#include "sources/OcrImage.h"
#include "sources/RtfReader.h"

namespace DocumentReader {

namespace {

QString unsupported() { return QStringLiteral("Unsupported file type."); }

// What the first bytes say the file is.
enum class Kind { pdf, rtf, zip, ole, binary, flatOpenDocument, html, other };

Kind sniff(const QString& path) {
  Input::File file = Input::File::open(path);
  if (!file.isOpen()) return Kind::other;
  char head[1024] = {};
  const ssize_t got = ::pread(file.descriptor(), head, sizeof head, 0);
  if (got <= 0) return Kind::other;
  const QByteArrayView bytes(head, got);
  QByteArrayView start = bytes;
  if (start.startsWith("\xEF\xBB\xBF")) start = start.sliced(3);
  const QByteArrayView trimmed = start.trimmed();
  // A PDF by its header; a text that only mentions one stays text.
  if (trimmed.startsWith("%PDF-")) return Kind::pdf;
  if (trimmed.startsWith("{\\rtf")) return Kind::rtf;
  if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06")) return Kind::zip;
  if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return Kind::ole;
  // gzip, bzip2, xz, zstd, 7-Zip, ELF programs: no text, whatever the name says.
  for (const char* magic : {"\x1F\x8B", "BZh",
                            "\xFD"
                            "7zXZ",
                            "\x28\xB5\x2F\xFD", "7z\xBC\xAF",
                            "\x7F"
                            "ELF"})
    if (bytes.startsWith(magic)) return Kind::binary;
  if ((trimmed.startsWith("<?xml") || trimmed.startsWith("<office:document")) && trimmed.contains("<office:document"))
    return Kind::flatOpenDocument;
  const QByteArray lower = trimmed.first(std::min<qsizetype>(trimmed.size(), 256)).toByteArray().toLower();
  if (lower.startsWith("<!doctype html") || lower.startsWith("<html") ||
      (lower.startsWith("<?xml") && lower.contains("<html")))
    return Kind::html;
  return Kind::other;
}

// A ZIP archive is read when it holds a document we know; a DOCX by its name keeps
// its own reader's messages.
QString readArchive(const QString& path, const QString& extension) {
  if (extension == u"docx") return readDOCX(QUrl::fromLocalFile(path));
  const QString name = QFileInfo(path).fileName();
  const Input::File file = DocumentFile::open(path, unsupported());
  const QStringList members = DocumentFile::zipMembers(file);
  if (members.contains(QStringLiteral("word/document.xml"))) return readDOCX(QUrl::fromLocalFile(path));
  if (members.contains(QStringLiteral("mimetype"))) {
    const QByteArray type = DocumentFile::zipMember(file, QStringLiteral("mimetype"), name).trimmed();
    if (type == "application/epub+zip") return readEPUB(file, name);
    // Text, presentation and spreadsheet documents and their templates; drawings hold next to no text.
    for (const char* known :
         {"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.presentation",
          "application/vnd.oasis.opendocument.spreadsheet"})
      if (type.startsWith(known) && members.contains(QStringLiteral("content.xml")))
        return readOpenDocument(file, name);
  }
  throw AppError(unsupported());
}

QString readFlat(const QString& path) {
  QString xml = readPlainText(path);
  return openDocumentText(xml);
}

// A saved page goes the web reader's way. Its line ends are spaces to a browser: the
// reader breaks lines only where elements end, so a paragraph wrapped in the file
// stays whole.
QString readHTML(const QString& path) {
  QString html = readPlainText(path);
  html.replace(u'\r', u' ').replace(u'\n', u' ');
  return HTMLText::readerText(html);
}

QString readByKind(const QString& path, const QString& suffix, const CancelTokenPtr& token, QString* notice);

}  // namespace

QString read(const QUrl& url, const CancelTokenPtr& token, QString* notice) {
  const QString path = QDir::cleanPath(url.toLocalFile());
  return readAs(path, QFileInfo(path).suffix(), token, notice);
}

QString readAs(const QString& path, const QString& suffix, const CancelTokenPtr& token, QString* notice) {
  QString text = readByKind(path, suffix, token, notice);
  // The first recognition without the data of a desktop language says which package adds it.
  if (notice) {
    const QString hint = OCR::takeLanguageHint();
    if (!hint.isEmpty()) *notice = notice->isEmpty() ? hint : *notice + u' ' + hint;
  }
  return text;
}

namespace {

QString readByKind(const QString& path, const QString& suffix, const CancelTokenPtr& token, QString* notice) {
  const QUrl url = QUrl::fromLocalFile(path);
  const QString extension = suffix.toLower();
  // A folder, a loop of links or a path past the system's bound is said as such,
  // whatever reader the name would choose (an RTFD is a folder of its own).
  if (const QString why = Input::File::open(path, extension == u"rtfd").failureMessage(QFileInfo(path).fileName());
      !why.isEmpty())
    throw AppError(why);
  if (extension == u"svg" || extension == u"svgz") throw AppError(OcrImage::drawingMessage(QFileInfo(path).fileName()));
  const Kind kind = sniff(path);
  if (extension == u"pdf" || kind == Kind::pdf) return readPDF(url, token, notice);
  if (extension == u"rtf" || extension == u"rtfd" || kind == Kind::rtf) return RtfReader::read(path);
  if (extension == u"docx" || kind == Kind::zip) return readArchive(path, extension);
  if (kind == Kind::ole || kind == Kind::binary) throw AppError(unsupported());
  // A picture by its content, whatever its name says; a name of a picture on
  // something else is still tried as one (and said to be no image).
  if (OcrImage::hasImageSignature(path) || OcrImage::fileSuffixes().contains(extension))
    return OCR::recognize(url, token);
  if (kind == Kind::flatOpenDocument) return readFlat(path);
  if (kind == Kind::html || extension == u"html" || extension == u"htm" || extension == u"xhtml") return readHTML(path);
  return readPlainText(path);
}

}  // namespace

QString readPlainText(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  Input::File file = Input::File::open(path);
  if (file.status() == Input::File::Status::notRegular) throw AppError(Input::notRegularMessage(name));
  bool tooLarge = false;
  std::optional<QByteArray> bytes = file.readAll(Input::textLimit, &tooLarge);
  if (tooLarge) throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  if (!bytes) throw AppError(unsupported());
  const QByteArrayView view(*bytes);
  // UTF-16 and UTF-32 text, told by its mark, is full of NULs and still text.
  const bool marked = view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF") ||
                      view.startsWith(QByteArrayView("\0\0\xFE\xFF", 4));
  if (!marked && Input::looksBinary(view)) throw AppError(unsupported());
  return Input::decodeText(std::move(*bytes));
}

}  // namespace DocumentReader
