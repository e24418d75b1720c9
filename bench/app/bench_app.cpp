// The tray application (its test build) on the timing model, driven as a
// user would: resident memory at rest with the popover never opened, during a
// summary and after the keep-alive has freed the model with the popover at
// rest, and the popover's reopening from rest to its first frame; the hot key (a
// 7,500-character selection in PRIMARY) to the first streamed piece, cold and
// warm, beside the engine's own load and prompt time for the same text.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BuildTree.h"
#include "ShellDriver.h"
#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"

namespace {

constexpr int keepAliveMs = 4000;
constexpr int restMs = 2000;

long rssKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

class SelectionWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
};

QString selectionText() {
  QString text;
  while (text.size() < 7500)
    text += QStringLiteral(
        "The quarterly plan moves the launch to May; Dana owns the budget review and reports on "
        "Friday. ");
  return text.left(7500);
}

// The engine's own figures for the same text, in this process: its load, and
// the prompt of the one-pass summary the hot key starts.
void engineFigures(const QString& model, double* loadMs, double* promptMs) {
  LlamaEngine engine;
  const auto token = std::make_shared<CancelToken>();
  const Brevio::Generate generate = [&](const QString&, const QString& system, const QString& user, int maxTokens,
                                        const CancelTokenPtr& t, const Brevio::Update& onUpdate) {
    return engine.generate(model, system, user, maxTokens, t, [&](const QString& piece) {
      token->cancel();  // the first piece is enough
      onUpdate(piece);
    });
  };
  auto none = [](const QString&) {};
  Brevio::run(selectionText(), Brevio::SummaryMode::bullets, Brevio::SummaryLength::balanced, token, none, none,
              generate);
  *loadMs = engine.lastStats().loadSeconds * 1000;
  // The median of three, as the application's own request is one run, not the best of several.
  std::vector<double> prompts;
  for (int i = 0; i < 3; ++i) {
    const auto again = std::make_shared<CancelToken>();
    Brevio::run(selectionText(), Brevio::SummaryMode::bullets, Brevio::SummaryLength::balanced, again, none, none,
                [&](const QString&, const QString& system, const QString& user, int maxTokens, const CancelTokenPtr& t,
                    const Brevio::Update&) {
                  return engine.generate(model, system, user, maxTokens, t, [&](const QString&) { again->cancel(); });
                });
    prompts.push_back(engine.lastStats().promptSeconds * 1000);
  }
  std::sort(prompts.begin(), prompts.end());
  *promptMs = prompts[1];
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_app TIMING_MODEL\n");
    return 2;
  }
  const QString model = QString::fromLocal8Bit(argv[1]);
  double loadMs = 0, promptMs = 0;
  engineFigures(model, &loadMs, &promptMs);

  QDir().mkpath(QFileInfo(ShellDriver::modelPath()).path());
  QFile::link(model, ShellDriver::modelPath());
  ShellDriver driver;
  if (!driver.launch(BuildTree::bin(QStringLiteral("brevio-test-build")),
                     {QStringLiteral("BREVIO_TEST_KEEP_ALIVE_MS=%1").arg(keepAliveMs),
                      QStringLiteral("BREVIO_TEST_REST_MS=%1").arg(restMs)})) {
    std::fprintf(stderr, "bench_app: the application did not start\n");
    return 1;
  }
  const qint64 pid = driver.app()->processId();
  QTest::qWait(3000);
  const long idleKb = rssKb(pid);

  SelectionWindow window;
  window.setTitle(QStringLiteral("brevio-selection"));
  window.setGeometry(40, 40, 600, 400);
  window.show();
  window.requestActivate();
  if (!QTest::qWaitForWindowActive(&window)) std::fprintf(stderr, "bench_app: the selection window is not active\n");
  QGuiApplication::clipboard()->setText(selectionText(), QClipboard::Selection);

  double firstPieceMs[2] = {0, 0};
  double ownLoadMs[2] = {0, 0}, ownPromptMs[2] = {0, 0};
  long peakKb = 0;
  for (int run = 0; run < 2; ++run) {
    window.requestActivate();
    if (!QTest::qWaitForWindowActive(&window)) std::fprintf(stderr, "bench_app: the selection window is not active\n");
    ShellDriver::pressHotKey();
    QElapsedTimer timer;  // from the key's release, which starts the flow
    timer.start();
    // The request has started once its output is cleared; then its first piece.
    bool started = false;
    QJsonObject last;
    driver.waitFor(
        [&](const QJsonObject& p) {
          peakKb = std::max(peakKb, rssKb(pid));
          const bool empty = p[u"state"][u"output"].toString().isEmpty();
          started = started || (p[u"state"][u"isWorking"].toBool() && empty);
          return started && !empty;
        },
        300000, &last);
    firstPieceMs[run] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The request's own engine figures, from the same run: what is left is
    // everything else the hot key does before its first piece shows.
    ownLoadMs[run] = last[u"engine"][u"loadSeconds"].toDouble() * 1000;
    ownPromptMs[run] = last[u"engine"][u"promptSeconds"].toDouble() * 1000;
    std::printf("run %d read \"%s\"\n", run + 1, qPrintable(last[u"state"][u"sourceLabel"].toString()));
    // However long a loaded machine takes: the memory after the keep-alive means
    // nothing while a summary still holds the model.
    if (!driver.waitFor(
            [&](const QJsonObject& p) {
              peakKb = std::max(peakKb, rssKb(pid));
              return !p[u"state"][u"isWorking"].toBool();
            },
            1200000))
      std::printf("run %d: the summary had not ended after 20 minutes\n", run + 1);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  }
  QTest::qWait(keepAliveMs + 3000);
  driver.waitFor([](const QJsonObject& p) { return p[u"popover"][u"atRest"].toBool(); }, 30000);
  const long afterKb = rssKb(pid);

  // The popover reopened from rest, as a second launch asks for it: from the request to
  // its first frame (as the application sees it), and until the probe sees it shown.
  std::vector<double> reopenMs, reopenSeenMs;
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer timer;
    timer.start();
    ShellDriver::run(BuildTree::bin(QStringLiteral("brevio-test-build")), {});
    QJsonObject last;
    driver.waitFor(
        [](const QJsonObject& p) {
          return p[u"popover"][u"visible"].toBool() && p[u"popover"][u"openMs"].toInt() >= 0;
        },
        20000, &last);
    reopenSeenMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    reopenMs.push_back(last[u"popover"][u"openMs"].toDouble());
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    driver.waitFor([](const QJsonObject& p) { return p[u"popover"][u"atRest"].toBool(); }, 30000);
  }
  std::sort(reopenMs.begin(), reopenMs.end());
  std::sort(reopenSeenMs.begin(), reopenSeenMs.end());
  // Each opening loads the model ahead of a request: once its keep-alive has
  // freed it again, the process must be back where it was.
  QElapsedTimer freeing;
  freeing.start();
  while (rssKb(pid) > afterKb + 200 * 1024 && freeing.elapsed() < 120000) QTest::qWait(500);
  QTest::qWait(restMs + 1000);
  const long restedKb = rssKb(pid);

  std::printf("engine: load %.0f ms, prompt %.0f ms (7500 characters, threads %d)\n", loadMs, promptMs,
              LlamaEngine::threadCount());
  std::printf("hot key -> first piece, cold: %.0f ms (the engine alone: load + prompt %.0f ms)\n", firstPieceMs[0],
              loadMs + promptMs);
  std::printf("  of which the request's own load %.0f ms + prompt %.0f ms, everything else %.0f ms\n", ownLoadMs[0],
              ownPromptMs[0], firstPieceMs[0] - ownLoadMs[0] - ownPromptMs[0]);
  std::printf("hot key -> first piece, warm: %.0f ms (target <= prompt + 150 = %.0f ms)\n", firstPieceMs[1],
              promptMs + 150);
  std::printf(
      "  of which the request's own load %.0f ms + prompt %.0f ms, everything else %.0f ms (target <= 150 ms)\n",
      ownLoadMs[1], ownPromptMs[1], firstPieceMs[1] - ownLoadMs[1] - ownPromptMs[1]);
  std::printf("RSS idle, the popover never opened: %.1f MB (target <= 80 MB)\n", idleKb / 1024.0);
  std::printf("RSS during a summary (peak): %.1f MB\n", peakKb / 1024.0);
  std::printf(
      "RSS after the keep-alive (%d ms here, 5 min by default), the popover at rest (%d ms here, 30 s by default): "
      "%.1f MB (target <= 100 MB)\n",
      keepAliveMs, restMs, afterKb / 1024.0);
  std::printf("RSS after 5 more reopenings, the keep-alive and the rest again: %.1f MB\n", restedKb / 1024.0);
  std::printf(
      "popover reopened from rest -> its first frame: median %.0f ms (spread %.0f-%.0f, 5 rounds, target <= 150 ms); "
      "from the request until the probe sees it shown: median %.0f ms\n",
      reopenMs[2], reopenMs.front(), reopenMs.back(), reopenSeenMs[2]);
  driver.app()->terminate();
  driver.waitForExit(10000);
  return 0;
}
