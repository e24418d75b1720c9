#include <signal.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <functional>

#include "BuildTree.h"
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
  QList<QByteArray> environment;  // NAME=VALUE set, NAME unset, in the child
  // What must hold afterwards (nothing written outside its place): empty when it does.
  std::function<QByteArray()> after;
  QByteArray notErr;  // must not appear in standard error
};

struct Row {
  const char* name;
  std::function<Case(const QString& folder)> make;
};

QByteArray at(const QString& folder, const char* name) { return QFile::encodeName(folder) + '/' + name; }

const QString sentence = QStringLiteral("Quarterly results improved");

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A home of its own, with the notes folder made and today's note's path.
struct NoteHome {
  QString home, notes, today;
  explicit NoteHome(const QString& folder) : home(folder + "/home") {
    notes = home + "/Documents/Brevio Notes";
    QDir().mkpath(notes);
    today = notes + '/' + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".md";
  }
  QList<QByteArray> environment() const {
    return {"HOME=" + QFile::encodeName(home), "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  }
};

// An SVG drawing: text, and a picture taken from outside the file.
QByteArray svg(const QString& outside) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
         "height=\"100\"><text x=\"10\" y=\"50\">Quarterly results improved</text><image xlink:href=\"file://" +
         QFile::encodeName(outside) + "\" width=\"100\" height=\"100\"/></svg>";
}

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
      // A PDF's text and renders have a deadline and a memory bound per document:
      // the pages read before one is reached are kept, and the user is told.
      {"100 pages sharing one 300 MB content stream",
       [](const QString& f) {
         const QByteArray page = QByteArray("Quarterly results improved on every line of business. ").repeated(5);
         Inputs::sharedStreamPdf(f + "/shared.pdf", 100, qint64(300) << 20, page);
         return Case{{"read", at(f, "shared.pdf")},
                     {},
                     0,
                     "Read 1 of 101 pages: Brevio reads a PDF for at most 30 seconds.",
                     "Quarterly results improved on every line of business.",
                     true,
                     {45, 900}};
       }},
      {"scanned page declaring 10^12 pixels",
       [](const QString& f) {
         Inputs::hugeImagePdf(f + "/scan.pdf", 1, 1000000, 1000000);
         return Case{{"read", at(f, "scan.pdf")},
                     {},
                     1,
                     "scan.pdf holds a picture too large to read: Brevio reads pictures of up to 120 megapixels.",
                     {},
                     false,
                     {20, 900}};
       }},
      {"two scanned pages declaring 10^10 pixels",
       [](const QString& f) {
         Inputs::hugeImagePdf(f + "/scans.pdf", 2, 100000, 100000);
         return Case{{"read", at(f, "scans.pdf")},
                     {},
                     1,
                     "scans.pdf holds a picture too large to read: Brevio reads pictures of up to 120 megapixels.",
                     {},
                     false,
                     {20, 900}};
       }},
      {"three million text runs at one point",
       [](const QString& f) {
         Inputs::textRunsPdf(f + "/runs.pdf", 3000000);
         return Case{
             {"read", at(f, "runs.pdf")}, {}, 1, "runs.pdf needs too much memory to read", {}, false, {45, 900}};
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

      // Pictures whose decoding would cost far more than their pixels.
      {"progressive JPEG declaring 65,500 x 65,500 pixels",
       [](const QString& f) {
         Inputs::progressiveJpegClaiming(f + "/huge.jpg", 65500, 65500);
         return Case{{"read", at(f, "huge.jpg")},
                     {},
                     1,
                     "huge.jpg is too large: Brevio reads images of up to 120 megapixels.",
                     {},
                     false,
                     {20, 700}};
       }},
      {"16-bit RGBA PNG of 120 megapixels",
       [](const QString& f) {
         Inputs::deepPng(f + "/deep.png", 10000, 12000);
         return Case{{"read", at(f, "deep.png")},
                     {},
                     1,
                     "deep.png is too large: Brevio reads images of 16 bits a channel of up to 60 megapixels.",
                     {},
                     false,
                     {30, 700}};
       }},
      {"16-bit RGBA PNG of 50 megapixels, within bound",
       [](const QString& f) {
         Inputs::deepPng(f + "/deep.png", 5000, 10000);
         return Case{{"read", at(f, "deep.png")}, {}, 0, {}, {}, false, {60, 1500}};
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

      // Drawings: neither read nor drawn, whatever the name says.
      {"SVG under a PNG name",
       [](const QString& f) {
         Inputs::words(sentence, 400, 100, 40).save(f + "/outside.png");
         Inputs::write(f + "/chart.png", svg(f + "/outside.png"));
         return Case{{"read", at(f, "chart.png")}, {}, 1, "chart.png is an SVG drawing, which Brevio does not read."};
       }},
      {"SVG under a JPEG name",
       [](const QString& f) {
         Inputs::write(f + "/chart.jpg", svg(f + "/nowhere.png"));
         return Case{{"read", at(f, "chart.jpg")}, {}, 1, "chart.jpg is an SVG drawing, which Brevio does not read."};
       }},
      {"SVG taking a picture from outside",
       [](const QString& f) {
         Inputs::words(sentence, 400, 100, 40).save(f + "/outside.png");
         Inputs::write(f + "/chart.svg", svg(f + "/outside.png"));
         return Case{{"read", at(f, "chart.svg")}, {}, 1, "chart.svg is an SVG drawing, which Brevio does not read."};
       }},

      // Characters: a cluster of thousands of marks is cut as code points, and the
      // text still fits the model.
      {"one cluster of 5,000 combining marks",
       [](const QString& f) {
         Inputs::write(f + "/marks.txt", "a" + QString(5000, QChar(0x0301)).toUtf8());
         return Case{{"summarize", "--model", QFile::encodeName(BuildTree::testModel(QStringLiteral("answer.gguf"))),
                      at(f, "marks.txt")},
                     {},
                     0,
                     {},
                     {},
                     false,
                     {90, 1500}};
       }},
      {"UTF-32 little-endian with byte-order mark",
       [](const QString& f) {
         Inputs::write(f + "/le32.txt", QByteArray("\xff\xfe\0\0H\0\0\0i\0\0\0 \0\0\0\xe9\0\0\0", 20));
         return Case{{"read", at(f, "le32.txt")}, {}, 0, {}, "Hi \xc3\xa9\n"};
       }},
      {"UTF-32 big-endian with byte-order mark",
       [](const QString& f) {
         Inputs::write(f + "/be32.txt", QByteArray("\0\0\xfe\xff\0\0\0H\0\0\0i", 12));
         return Case{{"read", at(f, "be32.txt")}, {}, 0, {}, "Hi\n"};
       }},

      // Rich text: nesting and length cost bounded memory.
      {"RTF of 64 MiB of group openings",
       [](const QString& f) {
         Inputs::write(f + "/deep.rtf", "{\\rtf1 " + QByteArray(64 << 20, '{'));
         return Case{{"read", at(f, "deep.rtf")}, {}, 0, {}, "\n", false, {20, 700}};
       }},
      {"RTF of 64 MiB of text",
       [](const QString& f) {
         Inputs::write(f + "/long.rtf", "{\\rtf1 " + QByteArray(64 << 20, 'a') + "}");
         return Case{{"read", at(f, "long.rtf")},
                     {},
                     1,
                     "long.rtf is too large: Brevio reads text of up to 32 MiB.",
                     {},
                     false,
                     {20, 700}};
       }},

      // Names and paths: said as they are, and never sent raw to a terminal.
      {"name with terminal controls",
       [](const QString&) {
         Case c{{"read", "\x1b]0;owned\x07\x1b[2Jreport.txt"},
                {},
                1,
                "No such file: \\x1b]0;owned\\x07\\x1b[2Jreport.txt."};
         c.notErr = "\x1b";
         return c;
       }},
      {"folder",
       [](const QString& f) {
         QDir(f).mkdir("minutes.txt");
         return Case{{"read", at(f, "minutes.txt")}, {}, 1, "minutes.txt is a folder, not a file."};
       }},
      {"symbolic-link loop",
       [](const QString& f) {
         QFile::link(f + "/loop.pdf", f + "/loop.pdf");
         return Case{{"read", at(f, "loop.pdf")}, {}, 1, "loop.pdf is a symbolic link that leads back to itself."};
       }},
      {"path longer than PATH_MAX",
       [](const QString& f) {
         return Case{
             {"read", at(f, "") + QByteArray("d/").repeated(2100) + "x.txt"}, {}, 1, "The file's path is too long."};
       }},

      // The daily note: written only to a regular file of the notes folder's own.
      {"note whose file is a symbolic link elsewhere",
       [](const QString& f) {
         const NoteHome h(f);
         Inputs::write(f + "/elsewhere.md", "mine\n");
         QFile::link(f + "/elsewhere.md", h.today);
         Inputs::write(f + "/entry.txt", "An entry.");
         Case c{{"note"}, at(f, "entry.txt"), 1, "Couldn't write the daily note: "};
         c.err += QFileInfo(h.today).fileName().toUtf8() + " is a symbolic link";
         c.environment = h.environment();
         c.after = [f] { return contents(f + "/elsewhere.md") == "mine\n" ? QByteArray() : "the linked file changed"; };
         return c;
       }},
      {"note whose file is a hard link to a file elsewhere",
       [](const QString& f) {
         const NoteHome h(f);
         Inputs::write(f + "/elsewhere.md", "mine\n");
         ::link(QFile::encodeName(f + "/elsewhere.md").constData(), QFile::encodeName(h.today).constData());
         Inputs::write(f + "/entry.txt", "An entry.");
         Case c{{"note"}, at(f, "entry.txt"), 1, " has other names (a hard link)"};
         c.environment = h.environment();
         c.after = [f] { return contents(f + "/elsewhere.md") == "mine\n" ? QByteArray() : "the linked file changed"; };
         return c;
       }},
      {"note without a home",
       [](const QString& f) {
         Inputs::write(f + "/entry.txt", "An entry.");
         Case c{{"note"}, at(f, "entry.txt"), 1, "Couldn't write the daily note: there is no home folder"};
         c.environment = {"HOME", "XDG_CONFIG_HOME"};
         return c;
       }},
      {"note with a relative home",
       [](const QString& f) {
         Inputs::write(f + "/entry.txt", "An entry.");
         Case c{{"note"}, at(f, "entry.txt"), 1, "Couldn't write the daily note: there is no home folder"};
         c.environment = {"HOME=relative-home", "XDG_CONFIG_HOME"};
         c.after = [] {
           return QFileInfo::exists("relative-home") ? "a folder was made under the working folder" : QByteArray();
         };
         return c;
       }},
      {"note with a relative configuration folder",
       [](const QString& f) {
         const NoteHome h(f);
         QDir().mkpath("relative-config");
         Inputs::write("relative-config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative-documents\"\n");
         Inputs::write(f + "/entry.txt", "An entry.");
         Case c{{"note"}, at(f, "entry.txt"), 0, {}, QFile::encodeName(h.today) + '\n'};
         c.environment = {"HOME=" + QFile::encodeName(h.home), "XDG_CONFIG_HOME=relative-config"};
         c.after = [] {
           QDir("relative-config").removeRecursively();
           return QFileInfo::exists("relative-documents") ? "a folder was made under the working folder" : QByteArray();
         };
         return c;
       }},
      {"NUL bytes on standard input to a note",
       [](const QString& f) {
         const NoteHome h(f);
         Inputs::write(f + "/entry.txt", QByteArray("before\0after\0", 14));
         Case c{{"note"}, at(f, "entry.txt"), 0, {}, QFile::encodeName(h.today) + '\n'};
         c.environment = h.environment();
         c.after = [today = h.today] {
           const QByteArray note = contents(today);
           return note.contains("beforeafter") && !note.contains('\0') ? QByteArray() : "note: " + note;
         };
         return c;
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
    const CliRun::Result r = CliRun::run(c.arguments, input, c.bound, {}, c.environment);
    const QByteArray report = "exit " + QByteArray::number(r.exitCode) + " signal " + QByteArray::number(r.signal) +
                              " in " + QByteArray::number(r.seconds, 'f', 1) + " s, " +
                              QByteArray::number(r.peakMegabytes) + " MB; stderr: " + r.err.left(400) +
                              "; stdout: " + r.out.left(200);
    qInfo("%s: %.1f s, peak %lld MB", table()[index].name, r.seconds, r.peakMegabytes);
    QVERIFY2(!r.timedOut, report.constData());
    QVERIFY2(r.peakMegabytes <= CliRun::enforcedMegabytes(c.bound), report.constData());
    QVERIFY2(r.exitCode == c.exitCode, report.constData());
    if (!c.err.isEmpty()) QVERIFY2(r.err.contains(c.err), report.constData());
    if (!c.notErr.isEmpty()) QVERIFY2(!r.err.contains(c.notErr), report.constData());
    if (c.exitCode == 0 && !c.out.isEmpty()) {
      if (c.outContains)
        QVERIFY2(r.out.contains(c.out), report.constData());
      else
        QVERIFY2(r.out == c.out, report.constData());
    }
    if (c.after) {
      const QByteArray broken = c.after();
      QVERIFY2(broken.isEmpty(), QByteArray(broken + "; " + report).constData());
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
