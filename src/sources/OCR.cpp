#include "sources/OCR.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QHash>
#include <QStringList>
#include <memory>
#include <mutex>
#include <set>
#include <string>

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

std::mutex hintLock;
QString pendingHint;
bool hintGiven = false;

void offerHint(const QString& hint) {
  const std::lock_guard<std::mutex> lock(hintLock);
  if (hintGiven) return;
  hintGiven = true;
  pendingHint = hint;
}

// The Tesseract data of the desktop's languages that is installed, then English;
// the first recognition without some of it says once which packages add it.
std::string languagesOf(tesseract::TessBaseAPI& api) {
  std::vector<std::string> installed;
  api.GetAvailableLanguagesAsVector(&installed);
  const std::set<std::string> available(installed.begin(), installed.end());
  QStringList chosen, missing;
  for (const QString& code : OCR::desktopLanguages()) {
    if (code == u"eng" || chosen.contains(code) || missing.contains(code)) continue;
    (available.count(code.toStdString()) ? chosen : missing).append(code);
  }
  if (!missing.isEmpty()) {
    QStringList packages;
    for (const QString& code : missing)
      packages << QStringLiteral("tesseract-ocr-") + QString(code).replace(u'_', u'-').toLower();
    offerHint(QStringLiteral("Install %1 so that text recognition reads your %2 too.")
                  .arg(packages.join(QStringLiteral(", ")),
                       missing.size() == 1 ? QStringLiteral("language") : QStringLiteral("languages")));
  }
  chosen.append(QStringLiteral("eng"));
  return chosen.join(u'+').toStdString();
}

// Initialising costs about a tenth of a second, so each thread keeps one.
tesseract::TessBaseAPI& recogniser() {
  thread_local Recogniser own;
  if (!own.ready) {
    limitOpenMPOnThisThread();
    // Tesseract writes its diagnostics ("Estimating resolution as …") to this file.
    own.api.SetVariable("debug_file", "/dev/null");
    if (own.api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
      throw AppError(QStringLiteral("Text recognition could not start: the English language data is missing."));
    const std::string languages = languagesOf(own.api);
    if (languages != "eng" && own.api.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0 &&
        own.api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
      throw AppError(QStringLiteral("Text recognition could not start: the English language data is missing."));
    own.ready = true;
  }
  return own.api;
}

}  // namespace

namespace OCR {

QStringList desktopLanguages() {
  // Tesseract's names for the languages of the locale's two- and three-letter codes.
  static const QHash<QString, QString> names{
      {u"de"_qs, u"deu"_qs},        {u"fr"_qs, u"fra"_qs},        {u"es"_qs, u"spa"_qs},
      {u"it"_qs, u"ita"_qs},        {u"pt"_qs, u"por"_qs},        {u"nl"_qs, u"nld"_qs},
      {u"pl"_qs, u"pol"_qs},        {u"cs"_qs, u"ces"_qs},        {u"sk"_qs, u"slk"_qs},
      {u"sl"_qs, u"slv"_qs},        {u"hr"_qs, u"hrv"_qs},        {u"sr"_qs, u"srp"_qs},
      {u"ru"_qs, u"rus"_qs},        {u"uk"_qs, u"ukr"_qs},        {u"be"_qs, u"bel"_qs},
      {u"bg"_qs, u"bul"_qs},        {u"el"_qs, u"ell"_qs},        {u"tr"_qs, u"tur"_qs},
      {u"sv"_qs, u"swe"_qs},        {u"da"_qs, u"dan"_qs},        {u"nb"_qs, u"nor"_qs},
      {u"nn"_qs, u"nor"_qs},        {u"no"_qs, u"nor"_qs},        {u"fi"_qs, u"fin"_qs},
      {u"hu"_qs, u"hun"_qs},        {u"ro"_qs, u"ron"_qs},        {u"et"_qs, u"est"_qs},
      {u"lv"_qs, u"lav"_qs},        {u"lt"_qs, u"lit"_qs},        {u"ca"_qs, u"cat"_qs},
      {u"eu"_qs, u"eus"_qs},        {u"gl"_qs, u"glg"_qs},        {u"ga"_qs, u"gle"_qs},
      {u"is"_qs, u"isl"_qs},        {u"ja"_qs, u"jpn"_qs},        {u"ko"_qs, u"kor"_qs},
      {u"zh_CN"_qs, u"chi_sim"_qs}, {u"zh_SG"_qs, u"chi_sim"_qs}, {u"zh_TW"_qs, u"chi_tra"_qs},
      {u"zh_HK"_qs, u"chi_tra"_qs}, {u"zh"_qs, u"chi_sim"_qs},    {u"ar"_qs, u"ara"_qs},
      {u"he"_qs, u"heb"_qs},        {u"fa"_qs, u"fas"_qs},        {u"hi"_qs, u"hin"_qs},
      {u"bn"_qs, u"ben"_qs},        {u"th"_qs, u"tha"_qs},        {u"vi"_qs, u"vie"_qs},
      {u"id"_qs, u"ind"_qs},        {u"ms"_qs, u"msa"_qs},        {u"en"_qs, u"eng"_qs}};
  // LANGUAGE lists the user's languages in order; it counts only beside a locale
  // other than C, as gettext has it.
  QStringList locales;
  QString locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(variable);
    if (!locale.isEmpty()) break;
  }
  const bool plain =
      locale.isEmpty() || locale == u"C" || locale.startsWith(QStringLiteral("C.")) || locale == u"POSIX";
  if (!plain) locales = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
  locales.append(locale);
  QStringList codes;
  for (QString entry : locales) {
    entry = entry.section(u'.', 0, 0).section(u'@', 0, 0);  // "de_DE.UTF-8@euro" → "de_DE"
    if (entry.isEmpty() || entry == u"C" || entry == u"POSIX") continue;
    const QString code = names.value(entry, names.value(entry.section(u'_', 0, 0)));
    if (!code.isEmpty() && !codes.contains(code)) codes.append(code);
  }
  return codes;
}

QString takeLanguageHint() {
  const std::lock_guard<std::mutex> lock(hintLock);
  return std::exchange(pendingHint, QString());
}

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
