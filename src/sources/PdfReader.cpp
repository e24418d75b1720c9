// PDF files: the text layer in reading order, and text recognition of the pages
// that have none.
#include <poppler-qt6.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/AppError.h"
#include "core/Input.h"
#include "core/Text.h"
#include "sources/DocumentFile.h"
#include "sources/DocumentReader.h"
#include "sources/OCR.h"
#include "sources/OcrImage.h"

namespace DocumentReader {

namespace {

// A page whose text layer is shorter than this holds no page of text: a scan, maybe
// with a hidden layer of a few words. Its picture is read instead.
constexpr qsizetype shortestTextLayer = 41;
// Up to this much, a layer may be a stamp or a caption on a scanned page: the page is
// read by recognition too, and its text wins when it holds far more.
constexpr qsizetype shortestTextPage = 200;
constexpr int mostRecognisedPages = 15;
constexpr double renderDpi = 144.0;     // twice the page's size in points
constexpr double maxRenderDpi = 600.0;  // finer scans gain the recogniser nothing

// Poppler reports damaged files on standard error; nothing here is logged.
void silencePoppler() {
  static std::once_flag once;
  std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// The resolution of each page's sharpest picture, from poppler's own pdfimages; pages
// without pictures, or a tool that is missing or slow, have none.
QHash<int, double> pictureResolutions(const Input::File& file) {
  const QByteArray listing =
      DocumentFile::runTool("/usr/bin/pdfimages", file, {QStringLiteral("-list")}, QString(), 10000);
  QHash<int, double> resolutions;
  bool table = false;
  for (const QByteArray& line : listing.split('\n')) {
    if (line.startsWith("----")) {
      table = true;
      continue;
    }
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (!table || fields.size() < 14 || fields[2] != "image") continue;
    bool pageOk = false, xOk = false, yOk = false;
    const int page = fields[0].toInt(&pageOk);
    const double dpi = std::min(fields[12].toDouble(&xOk), fields[13].toDouble(&yOk));
    if (pageOk && xOk && yOk && dpi > resolutions.value(page - 1)) resolutions.insert(page - 1, dpi);
  }
  return resolutions;
}

qsizetype letterCount(const QString& text) {
  qsizetype letters = 0;
  for (const QChar c : text)
    if (c.isLetterOrNumber()) ++letters;
  return letters;
}

// A line's words joined; the page's lines in Poppler's reading order (the order
// pdftotext prints: columns one after the other, not side by side), a blank line
// where a block of text ends, and a word hyphenated at a line's end joined again.
QString pageText(const Poppler::Page& page) {
  const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
  QString text;
  QRectF line, previousLine;
  bool lineOpen = false;
  for (const std::unique_ptr<Poppler::TextBox>& word : words) {
    const QRectF box = word->boundingBox();
    if (!lineOpen && !previousLine.isNull()) {
      // A line that starts above the last one begins a new column; a gap of more
      // than a line's height, a new block.
      const double height = std::max(1.0, previousLine.height());
      const bool newBlock = box.top() < previousLine.top() - height * 0.5 || box.top() - previousLine.bottom() > height;
      const bool hyphenated = text.endsWith(u'-') && text.size() > 1 && text.at(text.size() - 2).isLetter() &&
                              !newBlock && !word->text().isEmpty() && word->text().at(0).isLower();
      if (hyphenated)
        text.chop(1);
      else
        text += newBlock ? QStringLiteral("\n\n") : QStringLiteral("\n");
    }
    line = lineOpen ? line.united(box) : box;
    text += word->text();
    lineOpen = word->nextWord() != nullptr;
    if (lineOpen) {
      if (word->hasSpaceAfter()) text += u' ';
    } else {
      previousLine = line;
    }
  }
  return text;
}

}  // namespace

QString readPDF(const QUrl& url, const CancelTokenPtr& token, QString* notice) {
  silencePoppler();
  const QString path = QDir::cleanPath(url.toLocalFile());
  const QString name = QFileInfo(path).fileName();
  const Input::File file = DocumentFile::open(path, QStringLiteral("Could not open the PDF."));
  // Poppler opens the checked descriptor, not the name again.
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.procPath());
  if (!document || document->isLocked()) throw AppError(QStringLiteral("Could not open the PDF."));

  const int pageCount = document->numPages();
  QStringList pages;
  qsizetype size = 0;
  for (int i = 0; i < pageCount; ++i) {
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    pages.append(page ? Text::trimmed(pageText(*page)) : QString());
    size += pages.back().size() + 2;
    if (size > Input::textLimit) throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  }

  // Every page without a page of text is read by recognition, page by page, up to
  // the bound; the pages past it are named in the notice.
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  OCR::Budget budget(token);
  std::vector<bool> recognised(size_t(pageCount), false);
  std::optional<QHash<int, double>> resolutions;
  int scanned = 0, leftOut = 0;
  for (int i = 0; i < pageCount; ++i) {
    const QString& layer = pages[i];
    if (Text::longerThan(layer, shortestTextPage - 1)) continue;
    const bool required = !Text::longerThan(layer, shortestTextLayer - 1);
    if (scanned >= mostRecognisedPages || budget.cancelled()) {
      if (required) ++leftOut;
      continue;
    }
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    if (!page) continue;
    // A scan at its own resolution where that is finer than twice the page's size,
    // within the page's pixel bound.
    if (!resolutions) resolutions = pictureResolutions(file);
    const double wanted = std::clamp(resolutions->value(i), renderDpi, maxRenderDpi);
    const double dpi = OcrImage::renderDpi(page->pageSizeF(), wanted);
    if (dpi <= 0) continue;
    const QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) continue;
    ++scanned;
    QString read;
    if (required) {
      read = Text::trimmed(OCR::recognize(image, budget));
    } else {
      // A page of text after all: past the deadline it keeps its layer.
      try {
        read = Text::trimmed(OCR::recognize(image, budget));
      } catch (const AppError&) {
        continue;
      }
    }
    if (required ? !read.isEmpty() || layer.isEmpty() : letterCount(read) > 2 * letterCount(layer)) {
      pages[i] = read;
      recognised[size_t(i)] = true;
    }
  }
  if (leftOut > 0 && notice)
    *notice = QStringLiteral("Read %1 of %2 pages: text recognition reads at most %3 scanned pages.")
                  .arg(pageCount - leftOut)
                  .arg(pageCount)
                  .arg(mostRecognisedPages);

  // A blank page of text leaves nothing; a recognised page keeps its place, empty or not.
  QStringList kept;
  for (int i = 0; i < pageCount; ++i)
    if (recognised[size_t(i)] || !pages[i].isEmpty()) kept.append(pages[i]);
  return kept.join(QStringLiteral("\n\n"));
}

}  // namespace DocumentReader
