#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <functional>

#include "CliRun.h"
#include "Inputs.h"

namespace {

// One hostile or large input: what the test makes, how brevio-cli is run on it,
// what must come out, and the bound it must keep.
struct Case {
  QList<QByteArray> arguments;  // "@" stands for the folder of the inputs
  QByteArray input;             // standard input: a path, "@..." in the folder; empty for none
  int exitCode = 0;
  QByteArray err;  // a part of standard error ("" for none expected when exit 0)
  QByteArray out;  // the whole of standard output, or a part when outContains
  bool outContains = false;
  CliRun::Bound bound{10, 600};
};

struct Row {
  const char* name;
  std::function<Case(const QString& folder)> make;
};

QByteArray at(const QString& folder, const char* name) { return QFile::encodeName(folder) + '/' + name; }

const QString sentence = QStringLiteral("Quarterly results improved");

QList<Row> table() {
  return {
      // Things that are not files: refused at once, nothing opened that could block.
      {"pipe as a text file",
       [](const QString& f) {
         Inputs::fifo(f + "/notes.txt");
         return Case{{"read", at(f, "notes.txt")}, {}, 1, "notes.txt is not a regular file."};
       }},
      {"pipe as a PDF",
       [](const QString& f) {
         Inputs::fifo(f + "/scan.pdf");
         return Case{{"read", at(f, "scan.pdf")}, {}, 1, "scan.pdf is not a regular file."};
       }},
      {"pipe as an image",
       [](const QString& f) {
         Inputs::fifo(f + "/photo.png");
         return Case{{"read", at(f, "photo.png")}, {}, 1, "photo.png is not a regular file."};
       }},
      {"pipe as a DOCX",
       [](const QString& f) {
         Inputs::fifo(f + "/letter.docx");
         return Case{{"read", at(f, "letter.docx")}, {}, 1, "letter.docx is not a regular file."};
       }},
      {"pipe as an RTF",
       [](const QString& f) {
         Inputs::fifo(f + "/letter.rtf");
         return Case{{"read", at(f, "letter.rtf")}, {}, 1, "letter.rtf is not a regular file."};
       }},
      {"pipe as an RTFD's TXT.rtf",
       [](const QString& f) {
         QDir(f).mkdir("notes.rtfd");
         Inputs::fifo(f + "/notes.rtfd/TXT.rtf");
         return Case{{"read", at(f, "notes.rtfd")}, {}, 1, "notes.rtfd/TXT.rtf is not a regular file."};
       }},
      {"pipe as the model",
       [](const QString& f) {
         Inputs::fifo(f + "/model.gguf");
         Inputs::write(f + "/text.txt", "Some text to summarize.");
         return Case{{"summarize", "--model", at(f, "model.gguf"), at(f, "text.txt")},
                     {},
                     1,
                     "model.gguf is not a regular file."};
       }},
      {"device as a document",
       [](const QString&) {
         return Case{{"read", "/dev/zero"}, {}, 1, "zero is not a regular file."};
       }},

      // Bytes: each source stops at its limit and says so.
      {"2 GB sparse text file",
       [](const QString& f) {
         Inputs::sparse(f + "/big.txt", qint64(2) << 30);
         return Case{{"read", at(f, "big.txt")}, {}, 1, "big.txt is too large: Brevio reads text of up to 32 MiB."};
       }},
      {"2 GB sparse PDF",
       [](const QString& f) {
         Inputs::sparse(f + "/big.pdf", qint64(2) << 30);
         return Case{
             {"read", at(f, "big.pdf")}, {}, 1, "big.pdf is too large: Brevio reads documents of up to 256 MiB."};
       }},
      {"2 GB sparse image",
       [](const QString& f) {
         Inputs::sparse(f + "/big.png", qint64(2) << 30);
         return Case{{"read", at(f, "big.png")}, {}, 1, "big.png is too large: Brevio reads images of up to 256 MiB."};
       }},
      {"endless standard input",
       [](const QString&) {
         return Case{{"read", "-"}, "/dev/zero", 1, "Standard input is too large: Brevio reads text of up to 32 MiB."};
       }},
      {"endless standard input to a note",
       [](const QString&) {
         return Case{{"note"}, "/dev/zero", 1, "Standard input is too large: Brevio reads text of up to 32 MiB."};
       }},
      {"DOCX inflating to 1 GiB",
       [](const QString& f) {
         Inputs::docxBomb(f + "/bomb.docx", qint64(1) << 30);
         return Case{{"read", at(f, "bomb.docx")},
                     {},
                     1,
                     "bomb.docx is too large: Brevio reads text of up to 32 MiB.",
                     {},
                     false,
                     {20, 800}};
       }},
      {"text just under the limit, within bound",
       [](const QString& f) {
         QByteArray text;
         const QByteArray line = "A line of an enormous but ordinary text file, read whole.\n";
         text.reserve(32 << 20);
         while (text.size() + line.size() < (32 << 20)) text += line;
         Inputs::write(f + "/long.txt", text);
         return Case{{"read", at(f, "long.txt")}, {}, 0, {}, line.left(20), true, {20, 900}};
       }},

      // Text as it is.
      {"NUL inside text",
       [](const QString& f) {
         Inputs::write(f + "/nul.txt", QByteArray("before\0after the NUL", 20));
         return Case{{"read", at(f, "nul.txt")}, {}, 0, {}, "beforeafter the NUL\n"};
       }},
      {"UTF-16 little-endian with byte-order mark",
       [](const QString& f) {
         Inputs::write(f + "/le.txt", QByteArray("\xff\xfeH\0i\0 \0\xe9\0", 10));
         return Case{{"read", at(f, "le.txt")}, {}, 0, {}, "Hi \xc3\xa9\n"};
       }},
      {"UTF-16 big-endian with byte-order mark",
       [](const QString& f) {
         Inputs::write(f + "/be.txt", QByteArray("\xfe\xff\0H\0i", 6));
         return Case{{"read", at(f, "be.txt")}, {}, 0, {}, "Hi\n"};
       }},
      {"UTF-8 byte-order mark dropped",
       [](const QString& f) {
         Inputs::write(f + "/bom.txt", "\xef\xbb\xbfHi");
         return Case{{"read", at(f, "bom.txt")}, {}, 0, {}, "Hi\n"};
       }},
      {"invalid UTF-8 read as Latin-1",
       [](const QString& f) {
         Inputs::write(f + "/old.txt", "caf\xe9");
         return Case{{"read", at(f, "old.txt")}, {}, 0, {}, "caf\xc3\xa9\n"};
       }},
      {"invalid UTF-8 on standard input as Latin-1",
       [](const QString& f) {
         Inputs::write(f + "/old.txt", "caf\xe9");
         return Case{{"read"}, at(f, "old.txt"), 0, {}, "caf\xc3\xa9\n"};
       }},

      // The CLI's sources.
      {"missing file with a dot",
       [](const QString&) {
         return Case{{"read", "quarterly-report.txt"}, {}, 1, "No such file: quarterly-report.txt."};
       }},
      {"file name that is not UTF-8",
       [](const QString& f) {
         Inputs::writeEncoded(at(f, "caf\xe9.txt"), "The text of a file with a Latin-1 name.");
         return Case{{"read", at(f, "caf\xe9.txt")}, {}, 0, {}, "The text of a file with a Latin-1 name.\n"};
       }},
      {"download from a local path",
       [](const QString& f) {
         Inputs::write(f + "/model.gguf", "GGUF");
         return Case{{"download", "--url", at(f, "model.gguf")}, {}, 2, "--url takes an http or https address"};
       }},
      {"download from a file URL",
       [](const QString& f) {
         return Case{
             {"download", "--url", "file://" + at(f, "model.gguf")}, {}, 2, "--url takes an http or https address"};
       }},

      // Pixels: bounded renders and decodes; large legitimate pictures are read.
      {"PDF with an 11,000-point page",
       [](const QString& f) {
         Inputs::pdf(f + "/poster.pdf", 1, 11000, 11000, false);
         return Case{{"read", at(f, "poster.pdf")}, {}, 0, {}, "\n", false, {30, 900}};
       }},
      {"fifteen black 3000-point pages",
       [](const QString& f) {
         Inputs::pdf(f + "/black.pdf", 15, 3000, 3000, true);
         return Case{{"read", at(f, "black.pdf")}, {}, 0, {}, "\n", false, {70, 900}};
       }},
      {"HEIC declaring 30,000 x 30,000 pixels",
       [](const QString& f) {
         if (!Inputs::heicClaiming(f + "/huge.heic", 30000, 30000)) return Case{};
         return Case{{"read", at(f, "huge.heic")},
                     {},
                     1,
                     "huge.heic is too large: Brevio reads images of up to 120 megapixels."};
       }},
      {"8000 x 8000 PNG",
       [](const QString& f) {
         Inputs::words(sentence, 8000, 8000, 160).save(f + "/large.png");
         return Case{{"read", at(f, "large.png")}, {}, 0, {}, "Quarterly", true, {60, 900}};
       }},
      {"48-megapixel JPEG photo",
       [](const QString& f) {
         Inputs::words(sentence, 8000, 6000, 160).save(f + "/photo.jpg", "JPEG", 80);
         return Case{{"read", at(f, "photo.jpg")}, {}, 0, {}, "Quarterly", true, {60, 900}};
       }},
      {"600-dpi A4 scan as TIFF",
       [](const QString& f) {
         QImageWriter writer(f + "/scan.tiff", "tiff");
         writer.setCompression(1);
         writer.write(Inputs::words(sentence, 4960, 7016, 100).convertToFormat(QImage::Format_Grayscale8));
         return Case{{"read", at(f, "scan.tiff")}, {}, 0, {}, "Quarterly", true, {60, 1500}};
       }},

      // What the chooser offers is what the reader reads: every decodable picture.
      {"WebP photo",
       [](const QString& f) {
         Inputs::words(sentence, 1200, 200, 60).save(f + "/photo.webp", "WEBP", 100);
         return Case{{"read", at(f, "photo.webp")}, {}, 0, {}, "Quarterly", true, {30, 900}};
       }},
      {"PNG under a text name",
       [](const QString& f) {
         Inputs::words(sentence, 1200, 200, 60).save(f + "/notes.txt", "PNG");
         return Case{{"read", at(f, "notes.txt")}, {}, 0, {}, "Quarterly", true, {30, 900}};
       }},
  };
}

}  // namespace

// brevio-cli against inputs that once crashed it, hung it, filled the memory or
// lost data: every row ends within its time and memory bound with its exact outcome.
class HostileFilesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cases_data() {
    QTest::addColumn<int>("index");
    const QList<Row> all = table();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(all[i].name) << i;
  }

  void cases() {
    QFETCH(int, index);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case c = table()[index].make(dir.path());
    if (c.arguments.isEmpty()) QSKIP("the input cannot be made here");
    QByteArray input = c.input;
    const CliRun::Result r = CliRun::run(c.arguments, input, c.bound);
    const QByteArray report = "exit " + QByteArray::number(r.exitCode) + " signal " + QByteArray::number(r.signal) +
                              " in " + QByteArray::number(r.seconds, 'f', 1) + " s, " +
                              QByteArray::number(r.peakMegabytes) + " MB; stderr: " + r.err.left(400) +
                              "; stdout: " + r.out.left(200);
    qInfo("%s: %.1f s, peak %lld MB", table()[index].name, r.seconds, r.peakMegabytes);
    QVERIFY2(!r.timedOut, report.constData());
    QVERIFY2(r.peakMegabytes <= CliRun::enforcedMegabytes(c.bound), report.constData());
    QVERIFY2(r.exitCode == c.exitCode, report.constData());
    if (!c.err.isEmpty()) QVERIFY2(r.err.contains(c.err), report.constData());
    if (c.exitCode == 0 && !c.out.isEmpty()) {
      if (c.outContains)
        QVERIFY2(r.out.contains(c.out), report.constData());
      else
        QVERIFY2(r.out == c.out, report.constData());
    }
  }

  // unzip dies with its reader however the reader ends, and leaves no folder behind.
  void unzipEndsWithReader_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << SIGKILL;
    QTest::newRow("terminated") << SIGTERM;
    QTest::newRow("interrupted") << SIGINT;
  }

  void unzipEndsWithReader() {
    QFETCH(int, signal);
    QTemporaryDir dir, temporary;
    QVERIFY(dir.isValid() && temporary.isValid());
    Inputs::docxBomb(dir.filePath("bomb.docx"), qint64(1) << 30);
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    int unzip = 0;
    // unzip runs for a fraction of a second; the reader is stopped while it does.
    for (int attempt = 0; attempt < 5 && unzip == 0; ++attempt) {
      CliRun::run({"read", at(dir.path(), "bomb.docx")}, {}, {20, 800}, [&](int pid) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
          const QList<int> children = CliRun::childrenOf(pid);
          if (!children.isEmpty()) {
            ::kill(pid, SIGSTOP);
            unzip = children.first();
            ::kill(pid, signal);
            ::kill(pid, SIGCONT);
            return;
          }
          QThread::usleep(200);
        }
      });
    }
    qunsetenv("TMPDIR");
    QVERIFY2(unzip != 0, "unzip was never seen running");
    QTRY_VERIFY_WITH_TIMEOUT(!CliRun::alive(unzip), 5000);
    QVERIFY(QDir(temporary.path()).entryList({QStringLiteral("brevio-docx-*")}, QDir::AllEntries).isEmpty());
  }
};

QTEST_MAIN(HostileFilesTest)
#include "test_hostile_files.moc"
