// PDF text extraction of a 100-page text PDF in reading order, beside poppler's
// pdftotext (which prints the same order) on the same file in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "Fixtures.h"
#include "sources/DocumentReader.h"

namespace {

// The best of several runs, in milliseconds.
double best(int runs, const std::function<void()>& work) {
  double fastest = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    work();
    fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("hundred.pdf"));
  QList<Fixtures::PdfPage> pages;
  for (int p = 0; p < 100; ++p) {
    Fixtures::PdfPage page;
    for (int line = 0; line < 50; ++line)
      page.lines << QStringLiteral("Page %1, line %2: the committee reviewed the budget and agreed on the next steps.")
                        .arg(p + 1)
                        .arg(line + 1);
    pages << page;
  }
  Fixtures::writePdf(pdf, pages);

  qsizetype ours = 0;
  QByteArray theirs;
  // Interleaved rounds, the best of each side: a shared machine's busy spells then
  // fall on both alike.
  double oursMs = 1e300, toolMs = 1e300;
  for (int round = 0; round < 7; ++round) {
    oursMs = std::min(oursMs, best(1, [&] { ours = DocumentReader::readPDF(QUrl::fromLocalFile(pdf)).size(); }));
    toolMs = std::min(toolMs, best(1, [&] {
                        QProcess tool;
                        tool.start(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
                        tool.waitForFinished(-1);
                        theirs = tool.readAllStandardOutput();
                      }));
  }
  if (ours < 100 * 50 * 60 || theirs.size() < 100 * 50 * 60) {
    std::fprintf(stderr, "bench_documents: extraction came back short (%lld and %lld bytes)\n",
                 static_cast<long long>(ours), static_cast<long long>(theirs.size()));
    return 1;
  }
  const double ratio = oursMs / toolMs;
  std::printf(
      "PDF text, 100 pages: DocumentReader::readPDF %.1f ms, pdftotext %.1f ms, ratio %.2f (target <= 1.2: %s)\n",
      oursMs, toolMs, ratio, ratio <= 1.2 ? "met" : "missed");
  return 0;
}
