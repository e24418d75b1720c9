#include "sources/DocumentReader.h"

#include <poppler-qt6.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

#include "core/AppError.h"
#include "core/Text.h"
#include "sources/HTMLText.h"
#include "sources/OCR.h"
#include "sources/RtfReader.h"

namespace DocumentReader {

namespace {

constexpr qsizetype shortestTextLayer = 41;
constexpr int mostRecognisedPages = 15;
constexpr double renderDpi = 144.0;  // twice the page's size in points
const char* const zipTool = "/usr/bin/unzip";

QString localPath(const QUrl& url) { return QDir::cleanPath(url.toLocalFile()); }

// Poppler reports damaged files on standard error; nothing here is logged.
void silencePoppler() {
  static std::once_flag once;
  std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// unzip takes the archive's file name as a wildcard pattern ("a[1].docx" opens
// "a1.docx"), so a name holding one is read through a link with a plain name.
bool hasWildcard(const QString& fileName) {
  return fileName.contains(u'*') || fileName.contains(u'?') || fileName.contains(u'[');
}

}  // namespace

QString read(const QUrl& url) {
  const QString path = localPath(url);
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == u"pdf") return readPDF(url);
  if (extension == u"docx") return readDOCX(url);
  if (extension == u"rtf" || extension == u"rtfd") return RtfReader::read(path);
  static const QStringList images{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("heic"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                  QStringLiteral("gif"),  QStringLiteral("bmp")};
  if (images.contains(extension)) return OCR::recognize(url);
  return readPlainText(path);
}

QString readPDF(const QUrl& url) {
  silencePoppler();
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(localPath(url));
  if (!document || document->isLocked()) throw AppError(QStringLiteral("Could not open the PDF."));

  const int pageCount = document->numPages();
  QString layer;
  for (int i = 0; i < pageCount; ++i) {
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    if (!page) continue;
    if (!layer.isEmpty()) layer += u'\n';
    layer += page->text(QRectF());
  }
  layer = Text::trimmed(layer);
  if (Text::longerThan(layer, shortestTextLayer - 1)) return layer;

  // No usable text layer: a scan. The short layer is dropped.
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  QStringList pages;
  for (int i = 0; i < std::min(pageCount, mostRecognisedPages); ++i) {
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    if (!page) continue;
    const QImage image = page->renderToImage(renderDpi, renderDpi);
    if (image.isNull()) continue;
    pages.append(OCR::recognize(image));  // an empty page keeps its place
  }
  return pages.join(QStringLiteral("\n\n"));
}

QString docxText(const QString& xml) {
  QString text = xml;
  text.replace(QStringLiteral("</w:p>"), QStringLiteral("\n"));
  text.replace(QStringLiteral("<w:tab/>"), QStringLiteral("\t"));
  text.replace(QStringLiteral("<w:br/>"), QStringLiteral("\n"));

  // Removes what "<[^>]+>" matches, in one pass: a tag runs from "<" to the
  // next ">" with at least one character between.
  QString stripped;
  stripped.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(u'<', at);
    if (open < 0) break;
    const qsizetype close = text.indexOf(u'>', open + 1);
    if (close < 0) break;  // no tag can end any more
    if (close == open + 1) {
      stripped += QStringView(text).mid(at, close - at);  // "<" not a tag; go on from ">"
      at = close;
      continue;
    }
    stripped += QStringView(text).mid(at, open - at);
    at = close + 1;
  }
  stripped += QStringView(text).mid(at);
  return HTMLText::decodeEntities(stripped);
}

QString readDOCX(const QUrl& url) {
  // An absolute path: a name starting with "-" is never taken as an option.
  const QFileInfo file(localPath(url));
  QString archive = file.absoluteFilePath();
  std::unique_ptr<QTemporaryDir> aliasFolder;
  if (hasWildcard(file.fileName())) {
    aliasFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brevio-docx-XXXXXX"));
    const QString alias = aliasFolder->filePath(QStringLiteral("document.docx"));
    if (!aliasFolder->isValid() || !QFile::link(archive, alias))
      throw AppError(QStringLiteral("Could not read the DOCX file."));
    archive = alias;
  }

  QProcess unzip;
  unzip.setStandardInputFile(QProcess::nullDevice());
  unzip.setStandardErrorFile(QProcess::nullDevice());
  // A session of its own has no terminal, so an encrypted archive cannot
  // stop the read at a password prompt; unzip skips the member instead.
  unzip.setChildProcessModifier([] { ::setsid(); });
  unzip.start(QString::fromLatin1(zipTool), {QStringLiteral("-p"), archive, QStringLiteral("word/document.xml")},
              QIODevice::ReadOnly);
  if (!unzip.waitForStarted(-1)) throw AppError(unzip.errorString());
  unzip.waitForFinished(-1);  // the output is buffered; the exit status is not consulted
  const QByteArray output = unzip.readAllStandardOutput();

  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString xml = utf8.decode(output);
  if (output.isEmpty() || utf8.hasError()) throw AppError(QStringLiteral("Could not read the DOCX file."));
  return docxText(xml);
}

QString readPlainText(const QString& path) {
  QFile file(path);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("Unsupported file type."));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw AppError(QStringLiteral("Unsupported file type."));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);  // every byte is a Latin-1 character
}

}  // namespace DocumentReader
