#include <QtTest>
#include <future>

#include "CliRun.h"
#include "TestServer.h"

namespace {

struct Row {
  const char* name;
  const char* path;
  QByteArray message;  // a part of standard error
  CliRun::Bound bound;
};

// Bodies that never end, or end too slowly, and bodies that do not inflate.
const QList<Row> table = {
    {"endless body", "/endless", "The page is too large: Brevio reads pages of up to 32 MiB.", {15, 700}},
    {"compressed endless body", "/gzipendless", "", {15, 700}},
    {"damaged compressed body",
     "/gzipdamaged",
     "Decompression failed: the page's compressed body is damaged.",
     {10, 600}},
    {"one byte a second, for hours", "/trickle", "The server did not answer in time.", {26, 600}},
    {"no answer at all", "/stall", "The server did not answer in time.", {26, 600}},
};

}  // namespace

// brevio-cli reading hostile web servers: every row ends within its time and memory
// bound with its exact message. The rows run at once, since two of them wait for
// the 20-second deadline.
class HostileWebTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cases() {
    TestServer server;
    std::vector<std::future<CliRun::Result>> runs;
    for (const Row& row : table) {
      const QByteArray url = server.url(QString::fromLatin1(row.path)).toEncoded();
      runs.push_back(std::async(std::launch::async, [url, bound = row.bound] {
        return CliRun::run({"read", url}, {}, bound);
      }));
    }
    for (qsizetype i = 0; i < table.size(); ++i) {
      const Row& row = table[i];
      const CliRun::Result r = runs[size_t(i)].get();
      const QByteArray report = QByteArray(row.name) + ": exit " + QByteArray::number(r.exitCode) + " in " +
                                QByteArray::number(r.seconds, 'f', 1) + " s, " + QByteArray::number(r.peakMegabytes) +
                                " MB; stderr: " + r.err.left(300);
      qInfo("%s", report.constData());
      QVERIFY2(!r.timedOut, report.constData());
      QVERIFY2(r.peakMegabytes <= CliRun::enforcedMegabytes(row.bound), report.constData());
      QVERIFY2(r.exitCode == 1, report.constData());
      if (!row.message.isEmpty()) {
        QVERIFY2(r.err.contains(row.message), report.constData());
      } else {
        // Stopped at the limit either by the client's own check or by ours, with a reason.
        const bool ours = r.err.contains("The page is too large: Brevio reads pages of up to 32 MiB.");
        const bool clients = r.err.startsWith("Decompression failed: ") && r.err.trimmed().size() > 23;
        QVERIFY2(ours || clients, report.constData());
      }
    }
  }
};

QTEST_GUILESS_MAIN(HostileWebTest)
#include "test_hostile_web.moc"
