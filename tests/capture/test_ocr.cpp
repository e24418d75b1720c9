// Text recognition of bitmaps and image files, on images of printed text made here
// with ImageMagick.
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <ctime>
#include <future>

#include "WordMatch.h"
#include "core/AppError.h"
#include "sources/OCR.h"

namespace {

const QString kSentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank.");

bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Printed text as a scan would hold it: 28-pixel DejaVu Sans on a plain background.
bool printText(const QString& path, const QString& text, const QString& background = QStringLiteral("white"),
               const QString& ink = QStringLiteral("black")) {
  return run(QStringLiteral("convert"),
             {QStringLiteral("-size"), QStringLiteral("1300x%1").arg(80 + 50 * text.count(u'\n')),
              QStringLiteral("xc:") + background, QStringLiteral("-font"), QStringLiteral("DejaVu-Sans"),
              QStringLiteral("-pointsize"), QStringLiteral("28"), QStringLiteral("-fill"), ink,
              QStringLiteral("-annotate"), QStringLiteral("+30+50"), text, path});
}

QString errorOf(const QUrl& url) {
  try {
    OCR::recognize(url);
  } catch (const AppError& error) {
    return error.message;
  }
  return QStringLiteral("(no error)");
}

}  // namespace

class OcrTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    QVERIFY(printText(path("text.png"), kSentence));
  }

  void imageFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");  // a command that turns text.png into the file; empty: none
    QTest::newRow("PNG") << "text.png" << QStringList();
    QTest::newRow("JPEG, upper-case extension") << "text.JPG" << QStringList{"convert", "text.png", "text.JPG"};
    QTest::newRow("TIFF") << "text.tiff" << QStringList{"convert", "text.png", "text.tiff"};
    QTest::newRow("GIF") << "text.gif" << QStringList{"convert", "text.png", "text.gif"};
    QTest::newRow("BMP") << "text.bmp" << QStringList{"convert", "text.png", "text.bmp"};
    QTest::newRow("HEIC") << "text.heic" << QStringList{"heif-enc", "-q", "90", "text.png", "-o", "text.heic"};
  }
  void imageFiles() {
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    if (!make.isEmpty()) {
      QProcess process;
      process.setWorkingDirectory(dir.path());
      process.start(make.first(), make.mid(1));
      QVERIFY(process.waitForFinished(60000) && process.exitCode() == 0);
    }
    const QString text = OCR::recognize(QUrl::fromLocalFile(path(name)));
    QVERIFY2(wordsRight(kSentence, text) >= 0.8, qPrintable(text));
  }

  // Bitmaps as screens and documents hold them: light on dark, transparent backgrounds.
  void bitmaps_data() {
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("ink");
    QTest::newRow("dark on light") << "white"
                                   << "black";
    QTest::newRow("light on dark") << "#1e1e1e"
                                   << "#e0e0e0";
    QTest::newRow("on a transparent background") << "none"
                                                 << "black";
  }
  void bitmaps() {
    QFETCH(QString, background);
    QFETCH(QString, ink);
    QVERIFY(printText(path("bitmap.png"), kSentence, background, ink));
    const QImage image(path("bitmap.png"));
    QVERIFY(!image.isNull());
    const QString text = OCR::recognize(image);
    QVERIFY2(wordsRight(kSentence, text) >= 0.8, qPrintable(text));
  }

  // A window whose text is selected (white on the selection's colour) or in inverse
  // video: the highlighted lines are read with the rest.
  void highlightedText_data() {
    QTest::addColumn<QColor>("band");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<int>("firstSelected");
    QTest::newRow("select-all, Adwaita blue") << QColor("#3584e4") << QColor(Qt::white) << 0;
    QTest::newRow("select-all, Breeze blue") << QColor("#3daee9") << QColor(Qt::white) << 0;
    QTest::newRow("two lines selected, dark blue") << QColor("#1c4f8c") << QColor(Qt::white) << 2;
    QTest::newRow("inverse video") << QColor(Qt::black) << QColor(Qt::white) << 1;
  }
  void highlightedText() {
    QFETCH(QColor, band);
    QFETCH(QColor, ink);
    QFETCH(int, firstSelected);
    const QStringList base{QStringLiteral("The committee approved the budget for the next year."),
                           QStringLiteral("Travel costs were reduced by a fifth after the review."),
                           QStringLiteral("Three new projects start in the spring, two in autumn."),
                           QStringLiteral("The report is due at the end of the month.")};
    QStringList lines;
    for (int i = 0; i < 12; ++i) lines << base[i % base.size()].chopped(1) + QStringLiteral(", part %1.").arg(i + 1);
    // An editor at screen size: a menu bar, then the text, 11-pixel margins.
    QImage window(900, 60 + 30 * int(lines.size()) + 40, QImage::Format_RGB32);
    window.fill(QColor("#f6f5f4"));
    QPainter painter(&window);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(12, 24), QStringLiteral("File   Edit   View   Search   Help"));
    painter.fillRect(QRect(0, 40, window.width(), window.height() - 40), Qt::white);
    const QFontMetrics metrics(font);
    for (int i = 0; i < int(lines.size()); ++i) {
      const int top = 52 + 30 * i;
      const bool selected = i >= firstSelected;
      if (selected) painter.fillRect(QRect(10, top, metrics.horizontalAdvance(lines[i]) + 6, 30), band);
      painter.setPen(selected ? ink : QColor(Qt::black));
      painter.drawText(QPoint(12, top + 21), lines[i]);
    }
    painter.end();
    const QString text = OCR::recognize(window);
    QVERIFY2(wordsRight(lines.join(u' '), text) >= 0.9, qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Search")), qPrintable(text));
  }

  // Lines come back in order, joined by exactly one "\n" also across a paragraph break,
  // with nothing before the first or after the last.
  void linesJoined() {
    QVERIFY(printText(path("lines.png"), "Alpha bravo charlie\nDelta echo foxtrot\n\n\nGolf hotel india"));
    const QString text = OCR::recognize(QUrl::fromLocalFile(path("lines.png")));
    QCOMPARE(text, QStringLiteral("Alpha bravo charlie\nDelta echo foxtrot\nGolf hotel india"));
  }

  void noText_data() {
    QTest::addColumn<QStringList>("make");
    QTest::newRow("white") << QStringList{"-size", "640x480", "xc:white"};
    QTest::newRow("gradient") << QStringList{"-size", "640x480", "gradient:#4060a0-#a0c0f0"};
    QTest::newRow("one pixel") << QStringList{"-size", "1x1", "xc:black"};
  }
  void noText() {
    QFETCH(QStringList, make);
    QVERIFY(run("convert", make << path("empty.png")));
    QCOMPARE(OCR::recognize(QUrl::fromLocalFile(path("empty.png"))), QString());
  }

  void nullBitmap() { QCOMPARE(OCR::recognize(QImage()), QString()); }

  void unreadable_data() {
    QTest::addColumn<QUrl>("url");
    QTest::newRow("text named .png") << QUrl::fromLocalFile(path("fake.png"));
    QTest::newRow("empty file") << QUrl::fromLocalFile(path("empty.jpg"));
    QTest::newRow("truncated PNG") << QUrl::fromLocalFile(path("cut.png"));
    QTest::newRow("missing file") << QUrl::fromLocalFile(path("missing.png"));
    QTest::newRow("folder") << QUrl::fromLocalFile(dir.path());
    QTest::newRow("not a file URL") << QUrl("https://example.com/text.png");
  }
  void unreadable() {
    QFETCH(QUrl, url);
    {
      QFile fake(path("fake.png")), empty(path("empty.jpg")), cut(path("cut.png")), png(path("text.png"));
      QVERIFY(fake.open(QIODevice::WriteOnly) && fake.write("not an image\n") > 0);
      QVERIFY(empty.open(QIODevice::WriteOnly));
      QVERIFY(png.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
      cut.write(png.read(60));
    }
    QCOMPARE(errorOf(url), QStringLiteral("Could not read the image."));
    QVERIFY(QFile::exists(path("text.png")));
  }

  // Each thread has its own recogniser: simultaneous calls give what one call gives.
  void concurrentCalls() {
    const QImage image(path("text.png"));
    const QString alone = OCR::recognize(image);
    std::vector<std::future<QString>> calls;
    for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, [&] { return OCR::recognize(image); }));
    for (auto& call : calls) QCOMPARE(call.get(), alone);
  }

  // A page holding a great deal of text: the request's deadline stops the work with
  // its message, and a cancelled request stops it quietly, each long before the end.
  void boundedWork_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("deadline") << false;
    QTest::newRow("cancelled") << true;
  }
  void boundedWork() {
    QFETCH(bool, cancel);
    // Large type, so the time goes to recognising words, where the recogniser asks
    // whether to go on (its layout analysis before that does not ask; the pixel
    // bound keeps that part short).
    const QImage small(path("text.png"));
    const QImage line = small.scaled(small.size() * 2);
    QImage page(line.width(), line.height() * 60, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      for (int row = 0; row < 60; ++row) painter.drawImage(0, row * line.height(), line);
    }
    const auto token = std::make_shared<CancelToken>();
    const OCR::Budget budget(token, cancel ? std::chrono::seconds(60) : std::chrono::seconds(1));
    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpuStart = std::clock();
    auto canceller = std::async(std::launch::async, [&] {
      if (!cancel) return;
      QThread::msleep(500);
      token->cancel();
    });
    QString message;
    try {
      OCR::recognize(page, budget);
    } catch (const AppError& error) {
      message = error.message;
    }
    canceller.get();
    const qint64 cpu = qint64(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    const QString report = QStringLiteral("stopped after %1 ms, %2 ms of processor time").arg(clock.elapsed()).arg(cpu);
    qInfo("%s", qPrintable(report));
    // Long before the page's end (about 1.5 s of work here against well over a minute for
    // the whole page); an instrumented build is several times slower in the layout analysis
    // that runs before the recogniser first asks. The work is bounded by processor time,
    // which a loaded machine does not stretch; the waiting time only by a wide margin.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 bound = 15000;
#else
    constexpr qint64 bound = 8000;
#endif
    QVERIFY2(cpu < bound, qPrintable(report));
    QVERIFY2(clock.elapsed() < 4 * bound, qPrintable(report));
    QCOMPARE(message,
             cancel ? QString() : u"Text recognition was stopped after 1 second: there is too much to read."_qs);
  }

  // The recogniser's diagnostics ("Estimating resolution as …") never reach the terminal.
  void printsNothing() {
    QTemporaryFile sink;
    QVERIFY(sink.open());
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(sink.handle(), 1);
    dup2(sink.handle(), 2);
    // A fresh thread initialises a fresh recogniser, so start-up messages count too.
    const QString text =
        std::async(std::launch::async, [&] { return OCR::recognize(QUrl::fromLocalFile(path("text.png"))); }).get();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    QVERIFY(!text.isEmpty());
    QCOMPARE(QFile(sink.fileName()).size(), 0);
  }
};

QTEST_MAIN(OcrTest)
#include "test_ocr.moc"
