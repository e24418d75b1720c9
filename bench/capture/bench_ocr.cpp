// OCR time for a 1280×800 screen of text and for a scanned A4 page at 300 dpi, with and
// without the script and orientation detection, beside the tesseract command line (same engine, language and page
// layout mode) on the same files in the same run. Our figure is a call on a thread whose recogniser is ready, as in the
// application; the command line starts afresh each time, as it must.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "WordMatch.h"
#include "sources/OCR.h"

namespace {

constexpr int kRuns = 3;

QString randomText(int lines, int seed) {
  static const QStringList words = QStringLiteral(
                                       "the of and to in is that for it as was with be by on not this are or from at "
                                       "which but have an they you were there one all we their can has more will "
                                       "would about time people year new some other could into than then only also "
                                       "make like after first way work well know day get even most because very")
                                       .split(u' ');
  QRandomGenerator random(seed);
  QStringList out;
  for (int i = 0; i < lines; ++i) {
    QStringList line;
    const int count = 12 + random.bounded(6);
    for (int j = 0; j < count; ++j) line << words[random.bounded(words.size())];
    line[0][0] = line[0][0].toUpper();
    out << line.join(u' ') + u'.';
  }
  return out.join(u'\n');
}

bool make(const QStringList& arguments) {
  QProcess convert;
  convert.start(QStringLiteral("convert"), arguments);
  return convert.waitForFinished(120000) && convert.exitCode() == 0;
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double seconds;
  double wordsRight;
};

Figures ours(const QString& path, const QString& expected) {
  QList<double> times;
  QString text;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    text = OCR::recognize(QUrl::fromLocalFile(path));
    times << timer.nsecsElapsed() / 1e9;
  }
  return {median(times), wordsRight(expected, text)};
}

Figures commandLine(const QString& path, const QString& expected, const QString& threadLimit) {
  QList<double> times;
  QString text;
  for (int i = 0; i < kRuns; ++i) {
    QProcess tesseract;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (threadLimit.isEmpty())
      environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    else
      environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), threadLimit);
    tesseract.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    tesseract.start(QStringLiteral("tesseract"),
                    {path, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng"), QStringLiteral("--oem"),
                     QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("3")});
    tesseract.waitForFinished(300000);
    times << timer.nsecsElapsed() / 1e9;
    text = QString::fromUtf8(tesseract.readAllStandardOutput());
  }
  return {median(times), wordsRight(expected, text)};
}

// Ours with Tesseract's data folder holding English alone: no script and orientation
// detection, as before it was added. On a thread of its own, whose recogniser is made
// with that folder and warmed up first.
Figures oursWithoutDetection(const QString& path, const QString& expected) {
  QTemporaryDir data;
  const QString installed = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
  QFile::link(installed, data.filePath(QStringLiteral("eng.traineddata")));
  const QByteArray previous = qgetenv("TESSDATA_PREFIX");
  qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
  Figures figures{};
  std::thread([&] {
    OCR::recognize(QUrl::fromLocalFile(path));
    figures = ours(path, expected);
  }).join();
  if (previous.isEmpty())
    qunsetenv("TESSDATA_PREFIX");
  else
    qputenv("TESSDATA_PREFIX", previous);
  return figures;
}

void report(const char* name, const QString& path, const QString& expected) {
  const Figures mine = ours(path, expected);
  const Figures plain = oursWithoutDetection(path, expected);
  const Figures cli = commandLine(path, expected, {});
  const Figures cliOneThread = commandLine(path, expected, QStringLiteral("1"));
  std::printf("%s\n", name);
  std::printf("  OCR::recognize                      %7.3f s   words right %5.1f%%\n", mine.seconds,
              100 * mine.wordsRight);
  std::printf("  OCR::recognize, no script detection %7.3f s   words right %5.1f%%   detection adds %.0f%%\n",
              plain.seconds, 100 * plain.wordsRight, 100 * (mine.seconds / plain.seconds - 1));
  std::printf("  tesseract command line              %7.3f s   words right %5.1f%%   ours / tesseract = %.2f\n",
              cli.seconds, 100 * cli.wordsRight, mine.seconds / cli.seconds);
  std::printf("  tesseract, OMP_THREAD_LIMIT=1       %7.3f s   words right %5.1f%%   ours / tesseract = %.2f\n",
              cliOneThread.seconds, 100 * cliOneThread.wordsRight, mine.seconds / cliOneThread.seconds);
  std::fflush(stdout);
}

// A Greek page on an English desktop is read in English first, then detected and read
// again in Greek; beside a Greek desktop, which reads it in Greek at once.
void reportOtherScript(const char* name, const QString& path, const QString& expected) {
  const auto onDesktop = [&](const char* lang) {
    const QByteArray previous = qgetenv("LANG");
    qputenv("LANG", lang);
    Figures figures{};
    std::thread([&] {
      OCR::recognize(QUrl::fromLocalFile(path));
      figures = ours(path, expected);
    }).join();
    qputenv("LANG", previous);
    return figures;
  };
  const Figures english = onDesktop("en_US.UTF-8"), greek = onDesktop("el_GR.UTF-8");
  std::printf("%s\n", name);
  std::printf("  English desktop (detected)          %7.3f s   words right %5.1f%%\n", english.seconds,
              100 * english.wordsRight);
  std::printf("  Greek desktop                       %7.3f s   words right %5.1f%%   English / Greek = %.2f\n",
              greek.seconds, 100 * greek.wordsRight, english.seconds / greek.seconds);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString screen = dir.filePath(QStringLiteral("screen.png"));
  const QString page = dir.filePath(QStringLiteral("page.png"));
  const QString screenText = randomText(40, 1);
  const QString pageText = randomText(55, 2);
  // A screen: 10 pt UI text at 96 dpi. A scan: 11 pt serif at 300 dpi, slightly noisy.
  if (!make({"-size", "1280x800", "xc:white", "-density", "96", "-font", "DejaVu-Sans", "-pointsize", "10", "-fill",
             "#202020", "-annotate", "+16+24", screenText, screen}) ||
      !make({"-size",      "2480x3508", "xc:white", "-density", "300",         "-font",    "DejaVu-Serif",
             "-pointsize", "11",        "-fill",    "black",    "-annotate",   "+200+250", pageText,
             "-attenuate", "0.4",       "+noise",   "Gaussian", "-colorspace", "Gray",     page})) {
    std::fprintf(stderr, "bench_ocr: ImageMagick could not make the images\n");
    return 1;
  }
  OCR::recognize(QUrl::fromLocalFile(screen));  // the thread's recogniser, once
  report("1280x800 screen of text", screen, screenText);
  report("A4 page scanned at 300 dpi", page, pageText);
  const QString greek = dir.filePath(QStringLiteral("greek.png"));
  const QString greekText = QStringLiteral(
      "Σήμερα ο καιρός είναι καλός στην Αθήνα.\nΟι μαθητές διαβάζουν βιβλία στη βιβλιοθήκη.\n"
      "Το πλοίο φεύγει από τον Πειραιά το πρωί.\nΗ γρήγορη καφέ αλεπού πηδά πάνω από το σκυλί.");
  if (!make({"-size", "1600x400", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "32", "-fill", "black", "-annotate",
             "+40+60", greekText, greek})) {
    std::fprintf(stderr, "bench_ocr: ImageMagick could not make the Greek image\n");
    return 1;
  }
  reportOtherScript("Greek text (tesseract-ocr-ell)", greek, greekText);
  return 0;
}
