// How soon a running prompt lets go: Stop, and a request that supersedes the
// running one, each during a prompt of about 2,000 tokens on the timing model.
// Three rounds each; prints the median. The model must be where ModelManager
// looks for it (engine-bench links it there).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/Jobs.h"
#include "model/ModelManager.h"
#include "platform/Desktop.h"
#include "state/AppState.h"
#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A text under the one-pass limit whose prompt has about `tokens` tokens.
QString textOf(LlamaEngine& engine, const QString& model, int tokens) {
  const Brevio::Instruction chosen = Brevio::instruction(Brevio::SummaryMode::bullets, Brevio::SummaryLength::balanced);
  QString text;
  for (int i = 0; text.size() < Brevio::singlePassLimit - 20; ++i) {
    text += QStringLiteral("word%1 ").arg(i % 97);
    if (i % 50 == 49 &&
        engine.fittedPromptTokens(model, Brevio::systemMessage, chosen.text + QStringLiteral("\n\nText:\n") + text,
                                  chosen.maxTokens) >= tokens)
      break;
  }
  return text.trimmed();
}

bool waitUntil(const std::function<bool()>& ok, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!ok()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString model = ModelManager::modelPath();
  Jobs jobs;
  const std::unique_ptr<Platform::Desktop> desktop = Platform::Desktop::make(jobs);
  ModelManager models(ModelManager::defaultURL());
  if (models.kind() != ModelManager::Kind::ready) {
    std::fprintf(stderr, "bench_stop: no model at %s\n", qPrintable(model));
    return 2;
  }
  LlamaEngine engine;
  const QString text = textOf(engine, model, 2000);
  std::atomic<int> entered{0};
  AppState state(*desktop, models, engine, jobs);
  state.setGenerate([&](const QString& path, const QString& system, const QString& user, int maxTokens,
                        const CancelTokenPtr& token, const Brevio::Update& onUpdate) {
    ++entered;
    return engine.generate(path, system, user, maxTokens, token, onUpdate);
  });
  state.setSourceText(text);
  std::vector<double> toIdle, toFree, toStatus, toPrompt;
  int promptTokens = 0;
  for (int round = 0; round < 3; ++round) {
    // Stop.
    entered = 0;
    state.summarize();
    waitUntil([&] { return entered == 1; }, 60000);
    QTest::qWait(400);  // well inside the prompt
    QElapsedTimer timer;
    timer.start();
    state.stop();
    if (!state.isWorking()) toIdle.push_back(timer.nsecsElapsed() / 1e6);
    waitUntil([&] { return state.runningJobs() == 0; }, 60000);
    toFree.push_back(timer.nsecsElapsed() / 1e6);
    promptTokens = engine.lastStats().promptTokens;

    // A request superseding the running one: its status, then its own prompt starting.
    entered = 0;
    state.summarize();
    waitUntil([&] { return entered == 1; }, 60000);
    QTest::qWait(400);
    state.setStatus(QString());
    timer.restart();
    state.summarize();
    waitUntil([&] { return state.status() == u"Summarizing…"; }, 60000);
    toStatus.push_back(timer.nsecsElapsed() / 1e6);
    waitUntil([&] { return entered == 2; }, 60000);
    QTest::qWait(50);
    // Its wait for the engine: what the superseded prompt held it for.
    state.stop();
    waitUntil([&] { return state.runningJobs() == 0; }, 60000);
    toPrompt.push_back(engine.lastStats().loadSeconds * 1000);
  }
  std::printf("prompt of %d tokens, threads %d, median of 3\n", promptTokens, LlamaEngine::threadCount());
  std::printf("stop -> isWorking false: %.2f ms (target <= 100 ms)\n", median(toIdle));
  std::printf("stop -> the request's worker ended: %.1f ms (target <= 100 ms)\n", median(toFree));
  std::printf("superseding request -> its first status: %.1f ms (target <= 100 ms)\n", median(toStatus));
  std::printf("superseding request -> the engine free for it: %.1f ms (target <= 100 ms)\n", median(toPrompt));
  jobs.shutDown();
  return 0;
}
