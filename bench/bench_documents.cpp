// PDF text extraction of a 100-page text PDF in reading order, beside poppler's
// pdftotext (which prints the same order) on the same file in the same run.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "Fixtures.h"
#include "sources/DocumentReader.h"

namespace {

double elapsedMs(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed() / 1e6;
}

// Processor time so far, in milliseconds: this process's threads, or its children
// that were waited for.
double processorMs(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
  // Interleaved rounds: a shared machine's busy spells then fall on both alike. The
  // figure is the ratio of the medians; the spread, the lowest and highest ratio of
  // one round.
  constexpr int rounds = 9;
  std::vector<double> oursMs, toolMs, ratios, oursCpu, toolCpu;
  for (int round = 0; round < rounds; ++round) {
    const double selfBefore = processorMs(RUSAGE_SELF);
    oursMs.push_back(elapsedMs([&] { ours = DocumentReader::readPDF(QUrl::fromLocalFile(pdf)).size(); }));
    oursCpu.push_back(processorMs(RUSAGE_SELF) - selfBefore);
    const double childrenBefore = processorMs(RUSAGE_CHILDREN);
    toolMs.push_back(elapsedMs([&] {
      QProcess tool;
      tool.start(QStringLiteral("pdftotext"),
                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
      tool.waitForFinished(-1);
      theirs = tool.readAllStandardOutput();
    }));
    toolCpu.push_back(processorMs(RUSAGE_CHILDREN) - childrenBefore);
    ratios.push_back(oursMs.back() / toolMs.back());
  }
  if (ours < 100 * 50 * 60 || theirs.size() < 100 * 50 * 60) {
    std::fprintf(stderr, "bench_documents: extraction came back short (%lld and %lld bytes)\n",
                 static_cast<long long>(ours), static_cast<long long>(theirs.size()));
    return 1;
  }
  const double ratio = median(oursMs) / median(toolMs);
  std::printf(
      "PDF text, 100 pages, median of %d rounds: DocumentReader::readPDF %.1f ms, pdftotext %.1f ms, ratio %.2f "
      "(rounds %.2f to %.2f; target <= 1.2: %s)\n",
      rounds, median(oursMs), median(toolMs), ratio, *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), ratio <= 1.2 ? "met" : "missed");
  // The reader shares a long document among threads: the time it waits is the
  // figure above; the work, all threads' processor time, is this one.
  std::printf("PDF text, 100 pages, processor time: DocumentReader::readPDF %.1f ms, pdftotext %.1f ms, ratio %.2f\n",
              median(oursCpu), median(toolCpu), median(oursCpu) / median(toolCpu));
  return 0;
}
