// Prompt and generation speed of LlamaEngine, printed as tokens per second
// in the form engine-bench compares with llama-bench:
//   pp512 <t/s>, pp2048 <t/s>, tg128 <t/s>
#include <QCoreApplication>
#include <cstdio>

#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"

namespace {
// A user message whose whole prompt has at least `tokens` tokens, as few over as possible.
QString messageOf(LlamaEngine& engine, const QString& model, int tokens) {
  auto text = [](int words) {
    QString t;
    for (int i = 0; i < words; ++i) t += QStringLiteral(" word%1").arg(i % 97);
    return t;
  };
  int low = 1, high = tokens;  // every word is at least one token
  while (low < high) {
    const int mid = (low + high) / 2;
    if (engine.fittedPromptTokens(model, Brevio::systemMessage, text(mid), 0) >= tokens) high = mid;
    else low = mid + 1;
  }
  return text(low);
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_engine MODEL REPETITIONS\n");
    return 2;
  }
  const QString model = QString::fromLocal8Bit(argv[1]);
  const int repetitions = std::atoi(argv[2]);
  LlamaEngine& engine = LlamaEngine::shared();
  auto token = std::make_shared<CancelToken>();
  auto none = [](const QString&) {};
  std::printf("threads %d\n", LlamaEngine::threadCount());
  for (int size : {512, 2048}) {
    const QString user = messageOf(engine, model, size);
    engine.generate(model, Brevio::systemMessage, user, 0, token, none);  // warm-up
    double tokens = 0, seconds = 0;
    for (int r = 0; r < repetitions; ++r) {
      engine.generate(model, Brevio::systemMessage, user, 0, token, none);
      tokens += engine.lastStats().promptTokens;
      seconds += engine.lastStats().promptSeconds;
    }
    std::printf("pp%d %.2f (prompt of %d tokens)\n", size, tokens / seconds, engine.lastStats().promptTokens);
  }
  double tokens = 0, seconds = 0;
  for (int r = 0; r < repetitions; ++r) {
    engine.generate(model, Brevio::systemMessage, QStringLiteral("Hi"), 128, token, none);
    tokens += engine.lastStats().generatedTokens;
    seconds += engine.lastStats().generateSeconds;
  }
  std::printf("tg128 %.2f (%d tokens)\n", tokens / seconds, engine.lastStats().generatedTokens);
  return 0;
}
