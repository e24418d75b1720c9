#include <QBuffer>
#include <QDir>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

#include "CliRun.h"
#include "Inputs.h"
#include "TestServer.h"

namespace {

// One run of brevio-cli against the server. In arguments and messages, %1 is the
// server's "127.0.0.1:PORT", %2 a port where nothing listens, %3 a port that takes
// connections and never answers.
struct Row {
  const char* name;
  QList<QByteArray> arguments;
  QByteArray message;  // a part of standard error; "" for the endless compressed body
  CliRun::Bound bound;
  int exitCode = 1;
  QByteArray out = {};     // a part of standard output
  QByteArray notErr = {};  // never in standard error
  QList<QByteArray> environment = {};
};

QByteArray read(const char* path) { return QByteArray("http://%1") + path; }

const QString sentence = QStringLiteral("Quarterly results improved across every region this year");

QByteArray png() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Inputs::words(sentence, 2000, 200, 48).save(&buffer, "PNG");
  return bytes;
}

QByteArray encoded(const char* encoding, const QString& text) {
  QStringEncoder encoder(encoding);
  return encoder.encode(text);
}

QByteArray page(const QByteArray& head, const QByteArray& paragraph) {
  return "<html><head>" + head + "<title>Report</title></head><body><p>" + paragraph + "</p><p>" + paragraph +
         "</p></body></html>";
}

const QString russian = QStringLiteral("Квартальные результаты улучшились во всех регионах в этом году");
const QString japanese =
    QStringLiteral("四半期の業績はすべての地域で改善しました。今年は売上が大きく伸び、利益も増えました。");

void routeAll(TestServer& server) {
  const QByteArray words = sentence.toUtf8();
  server.route("/picture", "Content-Type: image/png\r\n", png());
  server.route("/pdf", "Content-Type: application/pdf\r\n", Inputs::textPdf(words + " and the text layer says so."));
  server.route("/pdfbinary", "Content-Type: application/octet-stream\r\n", Inputs::textPdf(words + " in a PDF."));
  server.route("/docx", "Content-Type: application/vnd.openxmlformats-officedocument.wordprocessingml.document\r\n",
               Inputs::docx(words));
  server.route("/binary", "Content-Type: application/octet-stream\r\n",
               QByteArray("\x7f\x45\x4c\x46\x02\x01", 6) + QByteArray(4000, '\x90'));
  server.route("/video", "Content-Type: video/mp4\r\n", QByteArray(4000, '\0'));
  server.route("/svg", "Content-Type: image/svg+xml\r\n",
               "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>" + words + "</text></svg>");
  server.route("/svgaspng", "Content-Type: image/png\r\n",
               "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>" + words + "</text></svg>");
  server.route("/gzip2", "Content-Type: text/html\r\nContent-Encoding: gzip, gzip\r\n",
               QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(200, 'z'));
  server.route("/br", "Content-Type: text/html\r\nContent-Encoding: br\r\n", QByteArray(200, '\x0b'));
  server.route("/cp1251", "Content-Type: text/html; charset=windows-1251\r\n",
               encoded("windows-1251", QString::fromUtf8(page("", russian.toUtf8()))));
  server.route("/sjis", "Content-Type: text/html\r\n",
               encoded("Shift_JIS", QString::fromUtf8(page("<meta charset=\"shift_jis\">", japanese.toUtf8()))));
  server.route("/html", "Content-Type: text/html\r\n",
               page("", "Sign in to continue to the download of the file you asked for."));
}

QList<Row> table(const QByteArray& modelHome, const QByteArray& folderHome) {
  const QList<QByteArray> models{"XDG_DATA_HOME=" + modelHome};
  return {
      // Bodies that never end, or end too slowly, and bodies that do not inflate.
      {"endless body",
       {"read", read("/endless")},
       "The page is too large: Brevio reads pages of up to 32 MiB.",
       {15, 700}},
      {"compressed endless body", {"read", read("/gzipendless")}, "", {15, 700}},
      {"damaged compressed body",
       {"read", read("/gzipdamaged")},
       "Decompression failed: the page's compressed body is damaged.",
       {10, 600}},
      {"one byte a second, for hours",
       {"read", read("/trickle")},
       "%1 did not answer in time. Check the address, or try again later.",
       {26, 600}},
      {"no answer at all", {"read", read("/stall")}, "%1 did not answer in time.", {26, 600}},
      {"compressed twice",
       {"read", read("/gzip2")},
       "%1 sent the page in an encoding Brevio cannot read (gzip, gzip).",
       {10, 600}},
      {"compressed in a coding not asked for",
       {"read", read("/br")},
       "%1 sent the page in an encoding Brevio cannot read (br).",
       {10, 600}},

      // Where the page is not: redirects and connections, each named with its host.
      {"redirect loop", {"read", read("/loop")}, "%1 redirects too often. Check the address.", {10, 600}},
      {"chain of 60 redirects", {"read", read("/chain/0")}, "%1 redirects too often. Check the address.", {10, 600}},
      {"redirect to a closed port",
       {"read", read("/toport/%2")},
       "Brevio could not reach 127.0.0.1:%2. Check the address and your connection.",
       {10, 600}},
      {"closed port",
       {"read", "http://127.0.0.1:%2/article.html"},
       "Brevio could not reach 127.0.0.1:%2. Check the address and your connection.",
       {10, 600}},
      {"https to a plain server that answers",
       {"read", "https://%1/article.html"},
       "%1 does not offer a secure connection. Check the address",
       {10, 600},
       1,
       {},
       "wrong version"},
      {"https to a port that never answers",
       {"read", "https://127.0.0.1:%3/article.html"},
       "The secure connection to 127.0.0.1:%3 did not complete.",
       {26, 600}},

      // What the response is: documents are read, other files refused, charsets kept.
      {"picture", {"read", read("/picture")}, "", {40, 900}, 0, "Quarterly results"},
      {"PDF", {"read", read("/pdf")}, "", {20, 700}, 0, "Quarterly results improved across every region"},
      {"PDF sent as octet-stream", {"read", read("/pdfbinary")}, "", {20, 700}, 0, "in a PDF."},
      {"DOCX", {"read", read("/docx")}, "", {20, 700}, 0, "Quarterly results improved across every region"},
      {"unknown binary",
       {"read", read("/binary")},
       "%1 sent a file of type application/octet-stream, not a page or a document Brevio reads.",
       {10, 600}},
      {"video", {"read", read("/video")}, "%1 sent a file of type video/mp4", {10, 600}},
      {"SVG drawing", {"read", read("/svg")}, "%1 sent a file of type image/svg+xml", {10, 600}},
      {"SVG sent as a PNG",
       {"read", read("/svgaspng")},
       "is an SVG drawing, which Brevio does not read.",
       {10, 600},
       1,
       {},
       "brevio-web-"},
      {"windows-1251 in the header", {"read", read("/cp1251")}, "", {10, 600}, 0, russian.toUtf8()},
      {"shift_jis in a meta element", {"read", read("/sjis")}, "", {10, 600}, 0, japanese.toUtf8()},

      // The model download: what arrived, said as such, and progress only while a model comes.
      {"download of a web page",
       {"download", "--url", read("/html")},
       "Download failed: %1 sent a web page, not the model.",
       {15, 600},
       1,
       {},
       "%",
       models},
      {"download of a model cut short",
       {"download", "--url", read("/body/5000")},
       "Download failed: the server sent an incomplete model file (5 kB). Try again later.",
       {15, 600},
       1,
       {},
       {},
       models},
      {"download answered with HTTP 500",
       {"download", "--url", read("/status/500")},
       "Download failed (HTTP 500).",
       {15, 600},
       1,
       {},
       "%",
       models},
      {"download from a closed port",
       {"download", "--url", "http://127.0.0.1:%2/model.gguf"},
       "Brevio could not reach 127.0.0.1:%2. Check the address and your connection.",
       {15, 600},
       1,
       {},
       {},
       models},
      {"download where the model's place is a folder",
       {"download", "--url", read("/body/5000")},
       "is in the model's place and is not a model file",
       {15, 600},
       1,
       {},
       {},
       {"XDG_DATA_HOME=" + folderHome}},
      {"download without a home",
       {"download", "--url", read("/body/5000")},
       "Brevio has no folder for the model: HOME is not set to an absolute path.",
       {15, 600},
       1,
       {},
       {},
       {"HOME", "XDG_DATA_HOME"}},
  };
}

QByteArray filled(QByteArray text, const QByteArray& server, const QByteArray& closed, const QByteArray& silent) {
  return text.replace("%1", server).replace("%2", closed).replace("%3", silent);
}

}  // namespace

// brevio-cli reading hostile web servers and downloading from them: every row ends
// within its time and memory bound with its exact message. The rows run at once,
// since some wait for the 20-second deadline.
class HostileWebTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cases() {
    TestServer server;
    routeAll(server);
    QTcpServer closedServer, silentServer;
    QVERIFY(closedServer.listen(QHostAddress::LocalHost) && silentServer.listen(QHostAddress::LocalHost));
    const QByteArray closed = QByteArray::number(closedServer.serverPort());
    closedServer.close();
    // Connections wait in its backlog, accepted by the kernel and never answered.
    const QByteArray silent = QByteArray::number(silentServer.serverPort());
    const QByteArray host = server.url(QString()).authority().toUtf8();

    QTemporaryDir models, folderHome;
    QVERIFY(models.isValid() && folderHome.isValid());
    QVERIFY(QDir().mkpath(folderHome.filePath("Brevio/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf")));
    const QList<Row> rows = table(QFile::encodeName(models.path()), QFile::encodeName(folderHome.path()));

    std::vector<std::future<CliRun::Result>> runs;
    for (const Row& row : rows) {
      QList<QByteArray> arguments;
      for (const QByteArray& a : row.arguments) arguments << filled(a, host, closed, silent);
      runs.push_back(std::async(
          std::launch::async, [arguments, row] { return CliRun::run(arguments, {}, row.bound, {}, row.environment); }));
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      const CliRun::Result r = runs[size_t(i)].get();
      const QByteArray message = filled(row.message, host, closed, silent);
      const QByteArray report = QByteArray(row.name) + ": exit " + QByteArray::number(r.exitCode) + " in " +
                                QByteArray::number(r.seconds, 'f', 1) + " s, " + QByteArray::number(r.peakMegabytes) +
                                " MB; stderr: " + r.err.left(300) + "; stdout: " + r.out.left(200);
      qInfo("%s", report.constData());
      QVERIFY2(!r.timedOut, report.constData());
      QVERIFY2(r.peakMegabytes <= CliRun::enforcedMegabytes(row.bound), report.constData());
      QVERIFY2(r.exitCode == row.exitCode, report.constData());
      if (!row.out.isEmpty()) QVERIFY2(r.out.contains(row.out), report.constData());
      if (!row.notErr.isEmpty()) QVERIFY2(!r.err.contains(row.notErr), report.constData());
      if (!message.isEmpty()) {
        QVERIFY2(r.err.contains(message), report.constData());
      } else if (row.exitCode != 0) {
        // Stopped at the limit either by the client's own check or by ours, with a reason.
        const bool ours = r.err.contains("The page is too large: Brevio reads pages of up to 32 MiB.");
        const bool clients = r.err.startsWith("Decompression failed: ") && r.err.trimmed().size() > 23;
        QVERIFY2(ours || clients, report.constData());
      }
    }
    // Nothing of a refused download stays.
    QVERIFY(
        QDir(models.filePath("Brevio")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
  }
};

// A GUI application: the picture row paints its words.
QTEST_MAIN(HostileWebTest)
#include "test_hostile_web.moc"
