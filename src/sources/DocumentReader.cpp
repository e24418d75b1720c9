#include "sources/DocumentReader.h"

#include <fcntl.h>
#include <poppler-qt6.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <memory>
#include <mutex>

#include "core/AppError.h"
#include "core/Input.h"
#include "core/Text.h"
#include "sources/HTMLText.h"
#include "sources/OCR.h"
#include "sources/OcrImage.h"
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

// A document file opened for its reader: a pipe or device is refused at once, a file
// past the size limit too; `unreadable` is the reader's own message for the rest.
Input::File openDocument(const QString& path, const QString& unreadable) {
  const QString name = QFileInfo(path).fileName();
  Input::File file = Input::File::open(path);
  if (file.status() == Input::File::Status::notRegular) throw AppError(Input::notRegularMessage(name));
  if (!file.isOpen()) throw AppError(unreadable);
  if (file.size() > Input::fileLimit)
    throw AppError(Input::tooLargeMessage(name, QStringLiteral("documents"), Input::fileLimit));
  return file;
}

}  // namespace

QString read(const QUrl& url, const CancelTokenPtr& token) {
  const QString path = localPath(url);
  return readAs(path, QFileInfo(path).suffix(), token);
}

QString readAs(const QString& path, const QString& suffix, const CancelTokenPtr& token) {
  const QUrl url = QUrl::fromLocalFile(path);
  const QString extension = suffix.toLower();
  if (extension == u"pdf") return readPDF(url, token);
  if (extension == u"docx") return readDOCX(url);
  if (extension == u"rtf" || extension == u"rtfd") return RtfReader::read(path);
  if (OcrImage::fileSuffixes().contains(extension)) return OCR::recognize(url, token);
  // An image under another name (or none) is still a picture, not text.
  if (OcrImage::hasImageSignature(path)) return OCR::recognize(url, token);
  return readPlainText(path);
}

QString readPDF(const QUrl& url, const CancelTokenPtr& token) {
  silencePoppler();
  const QString path = localPath(url);
  const Input::File file = openDocument(path, QStringLiteral("Could not open the PDF."));
  // Poppler opens the checked descriptor, not the name again.
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.procPath());
  if (!document || document->isLocked()) throw AppError(QStringLiteral("Could not open the PDF."));

  const int pageCount = document->numPages();
  QString layer;
  for (int i = 0; i < pageCount; ++i) {
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    if (!page) continue;
    if (!layer.isEmpty()) layer += u'\n';
    layer += page->text(QRectF());
    if (layer.size() > Input::textLimit)
      throw AppError(Input::tooLargeMessage(QFileInfo(path).fileName(), QStringLiteral("text"), Input::textLimit));
  }
  layer = Text::trimmed(layer);
  if (Text::longerThan(layer, shortestTextLayer - 1)) return layer;

  // No usable text layer: a scan. The short layer is dropped.
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  OCR::Budget budget(token);
  QStringList pages;
  for (int i = 0; i < std::min(pageCount, mostRecognisedPages); ++i) {
    if (budget.cancelled()) break;
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    if (!page) continue;
    // Twice the page's size, or less where that would pass the recogniser's pixel bound.
    const QSizeF points = page->pageSizeF();
    const double dpi = OcrImage::renderDpi(points, renderDpi);
    if (dpi <= 0) continue;
    const QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) continue;
    pages.append(OCR::recognize(image, budget));  // an empty page keeps its place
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
  const QString unreadable = QStringLiteral("Could not read the DOCX file.");
  const QString path = localPath(url);
  const Input::File file = openDocument(path, unreadable);
  const int fd = file.descriptor();

  QProcess unzip;
  unzip.setStandardInputFile(QProcess::nullDevice());
  unzip.setStandardErrorFile(QProcess::nullDevice());
  const pid_t reader = ::getpid();
  unzip.setChildProcessModifier([fd, reader] {
    // A session of its own has no terminal, so an encrypted archive cannot
    // stop the read at a password prompt; unzip skips the member instead.
    ::setsid();
    // unzip ends with the thread that reads it, however that ends; also when
    // the reader ended before the signal was asked for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != reader) ::_exit(127);
    // The checked descriptor, under a name unzip takes literally (it reads a
    // name as a wildcard pattern, and it cannot have been swapped since).
    ::fcntl(fd, F_SETFD, 0);
  });
  unzip.start(QString::fromLatin1(zipTool),
              {QStringLiteral("-p"), file.procPath(), QStringLiteral("word/document.xml")}, QIODevice::ReadOnly);
  if (!unzip.waitForStarted(-1)) throw AppError(unzip.errorString());

  // Read as it comes, only up to the limit: an archive can inflate without end.
  QByteArray output;
  bool tooLarge = false;
  for (;;) {
    output += unzip.readAllStandardOutput();
    if (output.size() > Input::textLimit) {
      tooLarge = true;
      break;
    }
    if (unzip.state() == QProcess::NotRunning) break;
    unzip.waitForReadyRead(100);
  }
  if (tooLarge) {
    unzip.kill();
    unzip.waitForFinished(-1);
    throw AppError(Input::tooLargeMessage(QFileInfo(path).fileName(), QStringLiteral("text"), Input::textLimit));
  }
  output += unzip.readAllStandardOutput();  // the exit status is not consulted

  if (output.isEmpty() || !QByteArrayView(output).isValidUtf8()) throw AppError(unreadable);
  QString xml = QString::fromUtf8(output);
  output = QByteArray();
  return docxText(xml);
}

QString readPlainText(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  Input::File file = Input::File::open(path);
  if (file.status() == Input::File::Status::notRegular) throw AppError(Input::notRegularMessage(name));
  bool tooLarge = false;
  std::optional<QByteArray> bytes = file.readAll(Input::textLimit, &tooLarge);
  if (tooLarge) throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  if (!bytes) throw AppError(QStringLiteral("Unsupported file type."));
  return Input::decodeText(std::move(*bytes));
}

}  // namespace DocumentReader
