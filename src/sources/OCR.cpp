#include "sources/OCR.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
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

QString recognize(const QImage& cgImage) {
  if (cgImage.isNull() || cgImage.width() < 1 || cgImage.height() < 1) return {};
  const OcrImage::Prepared prepared = OcrImage::prepare(cgImage);
  const QImage& grey = prepared.grey;

  tesseract::TessBaseAPI& api = recogniser();
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  if (api.Recognize(nullptr) != 0) {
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

QString recognize(const QUrl& imageAt) {
  const QImage image = imageAt.isLocalFile() ? OcrImage::load(imageAt.toLocalFile()) : QImage();
  if (image.isNull()) throw AppError(QStringLiteral("Could not read the image."));
  return recognize(image);
}

}  // namespace OCR
