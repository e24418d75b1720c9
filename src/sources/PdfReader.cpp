// PDF files: the text layer in reading order, and text recognition of the pages
// that have none.
#include <poppler-qt6.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/AppError.h"
#include "core/Input.h"
#include "core/Text.h"
#include "sources/DocumentFile.h"
#include "sources/DocumentReader.h"
#include "sources/OCR.h"
#include "sources/OcrImage.h"
#include "sources/PdfBudget.h"
#include "sources/PdfText.h"

namespace DocumentReader {

namespace {

// A page whose text layer is shorter than this holds no page of text: a scan, maybe
// with a hidden layer of a few words. Its picture is read instead.
constexpr qsizetype shortestTextLayer = 41;
// Up to this much, a layer may be a stamp or a caption on a scanned page: the page is
// read by recognition too, and its text wins when it holds far more.
constexpr qsizetype shortestTextPage = 200;
constexpr int mostRecognisedPages = 15;
// Text extraction shares a long document among threads, each with a run of pages.
constexpr int pagesPerThread = 16;
constexpr int mostThreads = 4;
constexpr double renderDpi = 144.0;     // twice the page's size in points
constexpr double maxRenderDpi = 600.0;  // finer scans gain the recogniser nothing

// Poppler reports damaged files on standard error; nothing here is logged.
void silencePoppler() {
  static std::once_flag once;
  std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// What a page's pictures cost to render: the finest resolution among its images and
// the pixels all its pictures declare.
struct Pictures {
  double dpi = 0;
  qint64 pixels = 0;
};

// Each page's pictures, from poppler's own pdfimages (which reads the pictures'
// dictionaries, never their pixels); false when it fails or outlasts `timeMs`.
// Newer Poppler leaves a picture whose size it refuses out of the list and says
// "Bad image parameters" instead: `refused` then, since rendering draws nothing of it.
bool pagePictures(const Input::File& file, qint64 timeMs, QHash<int, Pictures>& pictures, bool& refused) {
  QByteArray listing;
  try {
    listing = DocumentFile::runTool("/usr/bin/pdfimages", file, {QStringLiteral("-list")}, QString(),
                                    int(std::clamp<qint64>(timeMs, 1, 10000)), true);
  } catch (const AppError&) {
    return false;  // a listing past the text limit
  }
  if (!listing.contains("----")) return false;
  refused = listing.contains("Bad image parameters");
  bool table = false;
  for (const QByteArray& line : listing.split('\n')) {
    if (line.startsWith("----")) {
      table = true;
      continue;
    }
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (!table || fields.size() < 14) continue;
    bool pageOk = false, widthOk = false, heightOk = false, xOk = false, yOk = false;
    const int page = fields[0].toInt(&pageOk) - 1;
    const qint64 width = fields[3].toLongLong(&widthOk), height = fields[4].toLongLong(&heightOk);
    if (!pageOk || !widthOk || !heightOk) continue;
    Pictures& on = pictures[page];
    on.pixels += std::min<qint64>(width, 1 << 30) * std::min<qint64>(height, 1 << 30);
    const double dpi = std::min(fields[12].toDouble(&xOk), fields[13].toDouble(&yOk));
    if (fields[2] == "image" && xOk && yOk && dpi > on.dpi) on.dpi = dpi;
  }
  return true;
}

qsizetype letterCount(const QString& text) {
  qsizetype letters = 0;
  for (const QChar c : text)
    if (c.isLetterOrNumber()) ++letters;
  return letters;
}

// Pages left out of a read, and the first bound that left them out: what the user
// is told, as a notice beside a partial read or as the error of an empty one.
struct LeftOut {
  enum class Reason { none, recognition, time, memory, pictures };
  int count = 0;
  Reason reason = Reason::none;
  qint64 memoryBound = 0;

  static Reason reasonOf(PdfBudget::Stop stop) {
    switch (stop) {
      case PdfBudget::Stop::time:
        return Reason::time;
      case PdfBudget::Stop::memory:
        return Reason::memory;
      case PdfBudget::Stop::none:
      case PdfBudget::Stop::cancelled:
        break;
    }
    return Reason::none;
  }
  void add(int pages, Reason why) {
    if (pages <= 0 || why == Reason::none) return;  // a cancelled read says nothing
    count += pages;
    if (reason == Reason::none) reason = why;
  }
  void add(int pages, PdfBudget::Stop stop, const PdfBudget& work) {
    memoryBound = work.memoryBound();
    add(pages, reasonOf(stop));
  }
  bool failsRead() const { return reason != Reason::none && reason != Reason::recognition; }

  QString why() const {
    switch (reason) {
      case Reason::recognition:
        return QStringLiteral("text recognition reads at most %1 scanned pages.").arg(mostRecognisedPages);
      case Reason::time:
        return QStringLiteral("Brevio reads a PDF for at most %1 seconds.").arg(PdfBudget::readingTime.count());
      case Reason::memory:
        return QStringLiteral("Brevio gives one document at most %1 MB of memory.").arg(memoryBound >> 20);
      case Reason::pictures:
        return QStringLiteral("Brevio reads pictures of up to %1 megapixels.").arg(OcrImage::maxDecodePixels / 1000000);
      case Reason::none:
        break;
    }
    return {};
  }
  QString notice(int pageCount) const {
    return QStringLiteral("Read %1 of %2 pages: ").arg(pageCount - count).arg(pageCount) + why();
  }
  QString failure(const QString& name) const {
    switch (reason) {
      case Reason::time:
        return QStringLiteral("%1 took too long to read: ").arg(name) + why();
      case Reason::memory:
        return QStringLiteral("%1 needs too much memory to read: ").arg(name) + why();
      case Reason::pictures:
        return QStringLiteral("%1 holds a picture too large to read: ").arg(name) + why();
      case Reason::recognition:
      case Reason::none:
        break;
    }
    return {};
  }
};

// The text layers of pages [first, last) until the budget ends, on one thread.
struct Share {
  int first = 0, last = 0;
  QStringList pages;
  std::exception_ptr failure;
};

void readLayers(PdfText& reader, Share& share, PdfBudget& work, std::atomic<qsizetype>& size) {
  for (int i = share.first; i < share.last && !work.checkNow(); ++i) {
    const std::optional<QString> page = reader.page(i, work);
    if (!page) break;  // a bound stopped the page part way: its text is dropped
    share.pages.append(Text::trimmed(*page));
    if ((size += share.pages.back().size() + 2) > Input::textLimit) break;
  }
}

// Every page's text layer, in order, up to the first page a bound stopped. Long
// documents are shared among a few threads, each with a document of its own:
// text extraction is most of a PDF's read, and pages do not depend on one another.
// The caller's `document` keeps Poppler's global settings alive meanwhile.
QStringList textLayers(const Poppler::Document& document, const Input::File& file, PdfBudget& work,
                       const QString& name) {
  const int pageCount = document.numPages();
  const int threads = std::clamp(pageCount / pagesPerThread, 1, mostThreads);
  std::vector<Share> shares(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t)
    shares[size_t(t)] = {pageCount * t / threads, pageCount * (t + 1) / threads, {}, {}};
  std::atomic<qsizetype> size = 0;
  const auto read = [&](int t) {
    Share& share = shares[size_t(t)];
    try {
      PdfText reader(file.procPath());
      if (reader.isOk() && reader.pageCount() == pageCount)
        readLayers(reader, share, work, size);
      else
        throw AppError(QStringLiteral("Could not open the PDF."));
    } catch (...) {
      share.failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(read, t);
    read(0);
  }
  QStringList pages;
  for (const Share& share : shares) {
    if (share.failure) std::rethrow_exception(share.failure);
    pages += share.pages;
    if (share.pages.size() < share.last - share.first) break;
  }
  if (size > Input::textLimit) throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  return pages;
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

  // Past a bound, the pages read so far are kept and the rest are left out, said so.
  PdfBudget work(token, file.size());
  LeftOut leftOut;
  const int pageCount = document->numPages();
  QStringList pages = textLayers(*document, file, work, name);
  const int extracted = int(pages.size());
  leftOut.add(pageCount - extracted, work.stopped(), work);

  // Every page without a page of text is read by recognition, page by page, up to
  // the bound; the pages past it are named in the notice.
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  OCR::Budget budget(token);
  std::vector<bool> recognised(size_t(extracted), false);
  bool listed = false, measured = false, refused = false;
  QHash<int, Pictures> pictures;
  int scanned = 0;
  for (int i = 0; i < extracted; ++i) {
    const QString& layer = pages[i];
    if (Text::longerThan(layer, shortestTextPage - 1)) continue;
    const bool required = !Text::longerThan(layer, shortestTextLayer - 1);
    const auto skip = [&](LeftOut::Reason reason) {
      if (required) leftOut.add(1, reason);
    };
    if (budget.cancelled() || work.checkNow()) {
      skip(LeftOut::reasonOf(work.stopped()));
      continue;
    }
    if (scanned >= mostRecognisedPages) {
      skip(LeftOut::Reason::recognition);
      continue;
    }
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    if (!page) continue;
    // Pictures too large to draw in time are not drawn; without the list of them,
    // nothing is.
    if (!listed) {
      measured = pagePictures(file, work.remaining().count(), pictures, refused);
      listed = true;
    }
    if (!measured || refused || pictures.value(i).pixels > OcrImage::maxDecodePixels) {
      skip(measured ? LeftOut::Reason::pictures : LeftOut::reasonOf(PdfBudget::Stop::time));
      continue;
    }
    // A scan at its own resolution where that is finer than twice the page's size,
    // within the page's pixel bound.
    const double wanted = std::clamp(pictures.value(i).dpi, renderDpi, maxRenderDpi);
    const double dpi = OcrImage::renderDpi(page->pageSizeF(), wanted);
    if (dpi <= 0) continue;
    const QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                             &PdfBudget::query, work.closure());
    if (work.stopped() != PdfBudget::Stop::none) {
      skip(LeftOut::reasonOf(work.stopped()));
      continue;
    }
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

  // A blank page of text leaves nothing; a recognised page keeps its place, empty or not.
  QStringList kept;
  for (int i = 0; i < extracted; ++i)
    if (recognised[size_t(i)] || !pages[i].isEmpty()) kept.append(pages[i]);
  QString text = kept.join(QStringLiteral("\n\n"));
  // A bound that left nothing at all to read is the read's failure.
  if (leftOut.failsRead() && Text::trimmed(text).isEmpty()) throw AppError(leftOut.failure(name));
  if (leftOut.count > 0 && notice) *notice = leftOut.notice(pageCount);
  return text;
}

}  // namespace DocumentReader
