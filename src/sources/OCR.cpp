#include "sources/OCR.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QStringList>
#include <QTransform>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/AppError.h"
#include "sources/OcrImage.h"
#include "sources/OcrLanguages.h"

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

void limitOpenMPOnce() {
  thread_local bool limited = false;
  if (!std::exchange(limited, true)) limitOpenMPOnThisThread();
}

struct Recogniser {
  tesseract::TessBaseAPI api;
  std::string languages;  // those it was made with; empty before
};

[[noreturn]] void cannotStart() {
  throw AppError(QStringLiteral("Text recognition could not start: the English language data is missing."));
}

void make(Recogniser& own, const std::string& languages) {
  // Tesseract writes its diagnostics ("Estimating resolution as …") to this file.
  own.api.SetVariable("debug_file", "/dev/null");
  own.languages.clear();
  if (own.api.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0)
    own.languages = languages;
  else if (own.api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0)
    own.languages = "eng";
  else
    cannotStart();
}

// The recogniser for text of the script found in the picture (empty when none was
// found, or when it is Latin). Initialising costs about a tenth of a second (a second
// language's data more), so each thread keeps one for the desktop's languages and one
// for the last other script it met.
tesseract::TessBaseAPI& recogniser(const QString& script) {
  thread_local Recogniser plain, other;
  thread_local std::set<std::string> installed;
  limitOpenMPOnce();
  if (plain.languages.empty()) {
    make(plain, "eng");
    if (plain.languages.empty()) cannotStart();
    std::vector<std::string> found;
    plain.api.GetAvailableLanguagesAsVector(&found);
    installed = std::set<std::string>(found.begin(), found.end());
  }
  const std::string base = OcrLanguages::choose(installed);
  const std::string wanted = script.isEmpty() ? base : OcrLanguages::choose(installed, script);
  Recogniser& own = wanted == base ? plain : other;
  if (own.languages != wanted) make(own, wanted);
  return own.api;
}

// Tesseract's orientation and script detection (osd.traineddata, with the recogniser):
// the script of the text and how far the picture is turned, where it is sure of them.
struct Detection {
  QString script;     // empty for Latin and when unsure
  int clockwise = 0;  // how far the text is turned: 0, 90, 180 or 270 degrees
};

// Below these margins over the runner-up the detection is a guess: upright English text
// on a screen can come back as turned or as another script.
constexpr float kScriptConfidence = 1.0F;
constexpr float kOrientationConfidence = 2.0F;

Detection detect(const QImage& grey) {
  struct Detector {
    tesseract::TessBaseAPI api;
    bool tried = false, ready = false;
  };
  thread_local Detector own;
  if (!std::exchange(own.tried, true)) {
    own.api.SetVariable("debug_file", "/dev/null");
    own.ready = own.api.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) == 0;
  }
  Detection found;
  if (!own.ready) return found;
  own.api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  int degrees = 0;
  float orientationConfidence = 0, scriptConfidence = 0;
  const char* script = nullptr;
  // False when there are too few letters to tell.
  if (own.api.DetectOrientationScript(&degrees, &orientationConfidence, &script, &scriptConfidence)) {
    if (script && scriptConfidence >= kScriptConfidence && std::strcmp(script, "Latin") != 0)
      found.script = QString::fromUtf8(script);
    if (orientationConfidence >= kOrientationConfidence && (degrees == 90 || degrees == 180 || degrees == 270))
      found.clockwise = degrees;
  }
  own.api.Clear();
  return found;
}

bool isGreek(QChar c) { return c.script() == QChar::Script_Greek; }

// Tesseract's Greek data gives the micro sign (U+00B5) for the letter mu; within a
// Greek word it is the letter.
void mendGreekMu(QString& line) {
  for (qsizetype i = 0; i < line.size(); ++i)
    if (line[i] == QChar(0x00B5) && ((i > 0 && isGreek(line[i - 1])) || (i + 1 < line.size() && isGreek(line[i + 1]))))
      line[i] = QChar(0x03BC);
}

struct Reading {
  QString text;
  int confidence = 0;  // Tesseract's mean word confidence, 0 to 100
};

// Above this mean word confidence a reading is taken as it is.
constexpr int kSureConfidence = 75;

Reading readText(tesseract::TessBaseAPI& api, const QImage& grey, const OCR::Budget& budget) {
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  // The recogniser asks between words whether to go on: past the deadline, or
  // once the request is cancelled, it stops.
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = [](void* data, int) { return static_cast<const OCR::Budget*>(data)->cancelled(); };
  monitor.cancel_this = const_cast<OCR::Budget*>(&budget);
  monitor.set_deadline_msecs(int32_t(std::max<qint64>(1, budget.remaining().count())));
  const int failed = api.Recognize(&monitor);
  if (budget.cancelled()) {
    api.Clear();
    return {};
  }
  if (budget.expired() || monitor.deadline_exceeded()) {
    api.Clear();
    throw AppError(OCR::tooLongMessage(budget));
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
      if (line.trimmed().isEmpty()) continue;
      mendGreekMu(line);
      lines.append(line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  it.reset();
  Reading reading{lines.join(u'\n'), api.MeanTextConf()};
  api.Clear();
  return reading;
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

  tesseract::TessBaseAPI& plain = recogniser({});
  const Reading first = readText(plain, grey, budget);
  // A poor reading may be of text in a script the languages do not read, or of a page
  // on its side: the detection, which costs about as much as a reading, is asked then
  // only, and where it finds either the picture is read again as it says.
  if (first.text.isEmpty() || first.confidence >= kSureConfidence || budget.cancelled()) return first.text;
  const Detection detection = detect(grey);
  if (detection.script.isEmpty() && detection.clockwise == 0) return first.text;
  tesseract::TessBaseAPI& api = recogniser(detection.script);
  if (&api == &plain && detection.clockwise == 0) return first.text;
  const QImage upright =
      detection.clockwise == 0
          ? grey
          : grey.transformed(QTransform().rotate(360 - detection.clockwise)).convertToFormat(QImage::Format_Grayscale8);
  const Reading second = readText(api, upright, budget);
  return second.confidence > first.confidence ? second.text : first.text;
}

QString recognize(const QUrl& imageAt, const CancelTokenPtr& token) {
  const QImage image = imageAt.isLocalFile() ? OcrImage::load(imageAt.toLocalFile()) : QImage();
  if (image.isNull()) throw AppError(QStringLiteral("Could not read the image."));
  return recognize(image, Budget(token));
}

}  // namespace OCR
