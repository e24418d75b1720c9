#include "sources/OCR.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>

#include "core/AppError.h"
#include "sources/OcrImage.h"

namespace {

// Tesseract's OpenMP loops make one recognition slower, not faster (measured: about
// twice the time on many cores), and recognitions on several threads would each start
// a team. libgomp reads OMP_THREAD_LIMIT only when it is loaded, too early for us, so
// each recognising thread makes its own parallel regions inactive (a team of one).
// Looked up at run time: a Tesseract built without OpenMP has nothing to limit.
void limitOpenMPOnThisThread() {
  using SetInt = void (*)(int);
  if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
  if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

struct Recogniser {
  tesseract::TessBaseAPI api;
  bool ready = false;
};

// Initialising costs about a tenth of a second, so each thread keeps one.
tesseract::TessBaseAPI& recogniser() {
  thread_local Recogniser own;
  if (!own.ready) {
    limitOpenMPOnThisThread();
    // Tesseract writes its diagnostics ("Estimating resolution as …") to this file.
    own.api.SetVariable("debug_file", "/dev/null");
    if (own.api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
      throw AppError(QStringLiteral("Text recognition could not start: the English language data is missing."));
    own.ready = true;
  }
  return own.api;
}

}  // namespace

namespace OCR {

Budget::Budget(CancelTokenPtr token, std::chrono::milliseconds time)
    : token(std::move(token)), time(time), deadline(std::chrono::steady_clock::now() + time) {}

std::chrono::milliseconds Budget::remaining() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

QString tooLongMessage(const Budget& budget) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(budget.total()).count();
  return QStringLiteral("Text recognition was stopped after %1 %2: there is too much to read.")
      .arg(seconds)
      .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

QString recognize(const QImage& cgImage) { return recognize(cgImage, Budget()); }

QString recognize(const QImage& cgImage, const Budget& budget) {
  if (cgImage.isNull() || cgImage.width() < 1 || cgImage.height() < 1) return {};
  if (budget.cancelled()) return {};
  if (budget.expired()) throw AppError(tooLongMessage(budget));
  const OcrImage::Prepared prepared = OcrImage::prepare(OcrImage::bounded(cgImage));
  const QImage& grey = prepared.grey;
  // A page of one shade (blank, or a black frame cleared) holds nothing to read.
  if (OcrImage::isPlain(grey)) return {};

  tesseract::TessBaseAPI& api = recogniser();
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  // The recogniser asks between words whether to go on: past the deadline, or
  // once the request is cancelled, it stops.
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = [](void* data, int) { return static_cast<const Budget*>(data)->cancelled(); };
  monitor.cancel_this = const_cast<Budget*>(&budget);
  monitor.set_deadline_msecs(int32_t(std::max<qint64>(1, budget.remaining().count())));
  const int failed = api.Recognize(&monitor);
  if (budget.cancelled()) {
    api.Clear();
    return {};
  }
  if (budget.expired() || monitor.deadline_exceeded()) {
    api.Clear();
    throw AppError(tooLongMessage(budget));
  }
  if (failed != 0) {
    api.Clear();
    throw AppError(QStringLiteral("Text recognition failed."));
  }

  QStringList lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      QString line = QString::fromUtf8(text.get());
      // Each line comes with its separator ("\n", one more at a paragraph's end);
      // the lines are joined with exactly one "\n" below.
      while (line.endsWith(u'\n')) line.chop(1);
      // A line of nothing but blanks is a text line in which no word was read.
      if (!line.trimmed().isEmpty()) lines.append(line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  it.reset();
  api.Clear();
  return lines.join(u'\n');
}

QString recognize(const QUrl& imageAt, const CancelTokenPtr& token) {
  const QImage image = imageAt.isLocalFile() ? OcrImage::load(imageAt.toLocalFile()) : QImage();
  if (image.isNull()) throw AppError(QStringLiteral("Could not read the image."));
  return recognize(image, Budget(token));
}

}  // namespace OCR
