// Prompt and generation speed of LlamaEngine, printed as tokens per second
// in the form engine-bench compares with llama-bench:
//   pp512 <t/s>, pp2048 <t/s>, tg128 <t/s>
// Named tests (pp512, pp2048, tg128) run only those, so each can have a
// process of its own as it has in llama-bench and the bare loop.
// With --bare, the generation of a plain llama.cpp loop instead: the same
// context parameters and the same sampler chain as LlamaEngine, run by
// llama_sampler_sample, no text handling. With --sampler, the sampler alone;
// with --paired, the engine's generation and the bare loop's, round by round
// in one process.
// With --notes, a text of 25 sections summarized, then again in another style
// (its section notes kept), beside the final pass alone, in REPETITIONS
// interleaved rounds; with --parallel-notes
// the same first pass as parallel sequences of one context, then one note after
// another as the engine makes them. BREVIO_BENCH_NOTE_TOKENS
// caps each section note below the pipeline's budget in both (where a loaded
// machine cannot afford the full first pass); the final pass then reads shorter notes.
#include <llama.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"
#include "summarize/NoteCache.h"
#include "summarize/Sampler.h"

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
    if (engine.fittedPromptTokens(model, Brevio::systemMessage, text(mid), 0) >= tokens)
      high = mid;
    else
      low = mid + 1;
  }
  return text(low);
}

void silence(ggml_log_level, const char*, void*) {}

// A bare llama.cpp loop on a context of the engine's settings: decode the
// prompt of "Hi", then 128 tokens, each chosen by llama_sampler_sample with
// the engine's chain, or (as llama-bench's generation test) none chosen: the
// same token is fed again.
struct BareLoop {
  llama_model* model = nullptr;
  llama_context* ctx = nullptr;
  const llama_vocab* vocab = nullptr;
  std::vector<llama_token> ids;

  explicit BareLoop(const char* path) {
    llama_log_set(silence, nullptr);
    llama_backend_init();
    llama_model_params mp = llama_model_default_params();
    mp.n_gpu_layers = 99;
    model = llama_model_load_from_file(path, mp);
    if (!model) return;
    llama_context_params cp = llama_context_default_params();
    cp.n_ctx = cp.n_batch = LlamaEngine::contextLength;
    cp.n_threads = cp.n_threads_batch = LlamaEngine::threadCount();
    ctx = llama_init_from_model(model, cp);
    vocab = llama_model_get_vocab(model);
    const QByteArray prompt = LlamaEngine::chatPrompt(Brevio::systemMessage, QStringLiteral("Hi")).toUtf8();
    ids.resize(static_cast<size_t>(prompt.size()) + 16);
    ids.resize(static_cast<size_t>(llama_tokenize(vocab, prompt.constData(), static_cast<int32_t>(prompt.size()),
                                                  ids.data(), static_cast<int32_t>(ids.size()), false, true)));
  }
  ~BareLoop() {
    if (ctx) llama_free(ctx);
    if (model) llama_model_free(model);
  }
  BareLoop(const BareLoop&) = delete;
  BareLoop& operator=(const BareLoop&) = delete;

  // Tokens a second.
  double tg128(bool sample) {
    llama_memory_clear(llama_get_memory(ctx), true);
    llama_decode(ctx, llama_batch_get_one(ids.data(), static_cast<int32_t>(ids.size())));
    llama_sampler* chain = Sampler::newChain();
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    llama_token next = ids.back();
    for (; n < 128; ++n) {
      if (sample) {
        next = llama_sampler_sample(chain, ctx, -1);
        if (llama_vocab_is_eog(vocab, next)) break;
      }
      if (llama_decode(ctx, llama_batch_get_one(&next, 1)) != 0) break;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    llama_sampler_free(chain);
    return n / s;
  }
};

int bare(const char* path, int repetitions) {
  BareLoop loop(path);
  if (!loop.ctx) return 1;
  loop.tg128(true);  // a warm-up
  double sum = 0;
  for (int r = 0; r < repetitions; ++r) sum += loop.tg128(true);
  std::printf("bare-tg128 %.2f\n", sum / repetitions);
  return 0;
}

}  // namespace

// The median of some rounds' figures, with the lowest and the highest.
struct Spread {
  double median, low, high;
};
Spread spreadOf(std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  return {rounds[rounds.size() / 2], rounds.front(), rounds.back()};
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first summary of a 25-section text (the first pass reads ten of them),
// the same text in another style, and that request's final pass alone.
QString longText() {
  QString text;
  for (int section = 0; section < 25; ++section) {
    QString part;
    for (int i = 0; part.size() < 5900; ++i)
      part += QStringLiteral("Part %1 line %2: the quarterly plan moves the launch; Dana owns the review.\n")
                  .arg(section)
                  .arg(i);
    text += part + u'\n';
  }
  return text;
}

// The answer budget of a section note here: the pipeline's, or less when told.
int noteTokens() {
  const int cap = qEnvironmentVariableIntValue("BREVIO_BENCH_NOTE_TOKENS");
  return cap > 0 ? std::min(cap, Brevio::sectionNoteTokens) : Brevio::sectionNoteTokens;
}

long peakKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// The same first pass as parallel sequences of one llama.cpp context: the ten
// kept sections' prompts decoded into sequences of their own, then one batch
// a step holding each unfinished sequence's next token, each sequence with
// the engine's sampler chain seeded as it is.
int parallelNotes(const char* path) {
  llama_log_set(silence, nullptr);
  llama_backend_init();
  const QStringList all = Brevio::chunks(Brevio::normalize(longText()), Brevio::sectionSize);
  std::vector<std::vector<llama_token>> prompts;
  llama_model_params mp = llama_model_default_params();
  mp.n_gpu_layers = 0;
  llama_model* model = llama_model_load_from_file(path, mp);
  if (!model) return 1;
  const llama_vocab* vocab = llama_model_get_vocab(model);
  size_t cells = 0;
  QStringList kept;
  for (int i = 0; i < Brevio::mostSections; ++i) {
    const QString section = all[static_cast<qsizetype>(i * (static_cast<double>(all.size()) / 10.0))];
    kept.append(section);
    const QByteArray prompt = LlamaEngine::chatPrompt(Brevio::systemMessage, Brevio::sectionRequest + section).toUtf8();
    std::vector<llama_token> ids(static_cast<size_t>(prompt.size()) + 16);
    ids.resize(static_cast<size_t>(llama_tokenize(vocab, prompt.constData(), static_cast<int32_t>(prompt.size()),
                                                  ids.data(), static_cast<int32_t>(ids.size()), false, true)));
    cells += ids.size() + static_cast<size_t>(noteTokens());
    prompts.push_back(std::move(ids));
  }
  const auto started = std::chrono::steady_clock::now();
  llama_context_params cp = llama_context_default_params();
  cp.n_ctx = static_cast<uint32_t>((cells + 255) / 256 * 256);
  cp.n_batch = LlamaEngine::contextLength;
  cp.n_seq_max = static_cast<uint32_t>(prompts.size());
  cp.kv_unified = true;
  cp.n_threads = cp.n_threads_batch = LlamaEngine::threadCount();
  llama_context* ctx = llama_init_from_model(model, cp);
  if (!ctx) return 1;
  const auto n = static_cast<int32_t>(prompts.size());
  llama_batch batch = llama_batch_init(static_cast<int32_t>(cp.n_batch), 0, 1);
  auto add = [&batch](llama_token t, llama_pos pos, llama_seq_id seq, bool logits) {
    const int32_t i = batch.n_tokens++;
    batch.token[i] = t;
    batch.pos[i] = pos;
    batch.n_seq_id[i] = 1;
    batch.seq_id[i][0] = seq;
    batch.logits[i] = logits;
  };
  std::vector<llama_sampler*> chains;
  std::vector<int32_t> at(static_cast<size_t>(n));  // each sequence's logits row in the last batch
  for (int32_t seq = 0; seq < n; ++seq) {
    const auto& ids = prompts[static_cast<size_t>(seq)];
    for (size_t done = 0; done < ids.size();) {
      batch.n_tokens = 0;
      const size_t end = std::min(ids.size(), done + cp.n_batch);
      for (size_t i = done; i < end; ++i) add(ids[i], static_cast<llama_pos>(i), seq, i + 1 == ids.size());
      if (llama_decode(ctx, batch) != 0) return 1;
      done = end;
    }
    at[static_cast<size_t>(seq)] = -1;  // the batch's last row
    llama_sampler* chain = Sampler::newChain();
    chains.push_back(chain);
    // Its first token now, while its logits are the context's last.
    const llama_token first = llama_sampler_sample(chain, ctx, -1);
    prompts[static_cast<size_t>(seq)].push_back(first);
  }
  const double promptSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<int> made(static_cast<size_t>(n), 1);
  std::vector<bool> active(static_cast<size_t>(n), true);
  for (int32_t seq = 0; seq < n; ++seq)
    if (llama_vocab_is_eog(vocab, prompts[static_cast<size_t>(seq)].back())) active[static_cast<size_t>(seq)] = false;
  int generated = n;
  for (;;) {
    batch.n_tokens = 0;
    for (int32_t seq = 0; seq < n; ++seq) {
      if (!active[static_cast<size_t>(seq)]) continue;
      const auto& ids = prompts[static_cast<size_t>(seq)];
      at[static_cast<size_t>(seq)] = batch.n_tokens;
      add(ids.back(), static_cast<llama_pos>(ids.size() - 1), seq, true);
    }
    if (batch.n_tokens == 0) break;
    if (llama_decode(ctx, batch) != 0) return 1;
    for (int32_t seq = 0; seq < n; ++seq) {
      const auto s = static_cast<size_t>(seq);
      if (!active[s]) continue;
      const llama_token next = llama_sampler_sample(chains[s], ctx, at[s]);
      ++made[s];
      ++generated;
      prompts[s].push_back(next);
      if (llama_vocab_is_eog(vocab, next) || made[s] >= noteTokens()) active[s] = false;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "parallel first pass %.1f s (prompts %.1f s, %d notes of %d tokens in all, context of %u cells), "
      "peak memory %ld MB (target <= 2500 MB)\n",
      seconds, promptSeconds, n, generated, cp.n_ctx, peakKilobytes() / 1024);
  for (llama_sampler* chain : chains) llama_sampler_free(chain);
  llama_batch_free(batch);
  llama_free(ctx);
  llama_model_free(model);

  // The same notes one after another as the engine makes them, right after, so
  // that both passes meet the same load (a first pass measured an hour apart
  // says more of the machine than of the two).
  LlamaEngine engine;
  const QString file = QString::fromLocal8Bit(path);
  engine.fittedPromptTokens(file, Brevio::systemMessage, QStringLiteral("Hi"), 0);  // loaded
  const auto sequentialStarted = std::chrono::steady_clock::now();
  const auto token = std::make_shared<CancelToken>();
  for (const QString& section : kept)
    engine.generate(file, Brevio::systemMessage, Brevio::sectionRequest + section, noteTokens(), token,
                    [](const QString&) {});
  const double sequential = secondsSince(sequentialStarted);
  std::printf("sequential first pass %.1f s (the same %d notes, one after another, threads %d)\n", sequential, n,
              LlamaEngine::threadCount());
  std::printf("ratio first-pass parallel/sequential %.3f (target <= 0.8)\n", seconds / sequential);
  return 0;
}

// The sampler's cost a token, on one thread, over the logits of 128 real
// generation steps of the model: llama.cpp's chain over the whole vocabulary
// (as llama_sampler_sample runs it) beside the engine's, interleaved rounds.
int samplerCost(const char* path, int rounds) {
  std::vector<std::vector<float>> steps;
  int32_t size = 0;
  {
    BareLoop loop(path);
    if (!loop.ctx) return 1;
    size = llama_vocab_n_tokens(loop.vocab);
    llama_decode(loop.ctx, llama_batch_get_one(loop.ids.data(), static_cast<int32_t>(loop.ids.size())));
    Sampler sampler;
    for (int n = 0; n < 128; ++n) {
      const float* logits = llama_get_logits_ith(loop.ctx, -1);
      steps.emplace_back(logits, logits + size);
      llama_token next = sampler.next(logits, size);
      if (llama_decode(loop.ctx, llama_batch_get_one(&next, 1)) != 0) break;
    }
  }
  std::vector<double> theirs, ours, ratios;
  std::vector<llama_token_data> all(static_cast<size_t>(size));
  for (int round = 0; round < rounds; ++round) {
    llama_sampler* chain = Sampler::newChain();
    std::vector<llama_token> picked;
    auto start = std::chrono::steady_clock::now();
    for (const auto& logits : steps) {
      for (int32_t id = 0; id < size; ++id) all[static_cast<size_t>(id)] = {id, logits[static_cast<size_t>(id)], 0.0f};
      llama_token_data_array array{all.data(), all.size(), -1, false};
      llama_sampler_apply(chain, &array);
      picked.push_back(array.data[array.selected].id);
      llama_sampler_accept(chain, picked.back());
    }
    theirs.push_back(secondsSince(start) * 1e3 / static_cast<double>(steps.size()));
    llama_sampler_free(chain);
    Sampler sampler;
    start = std::chrono::steady_clock::now();
    size_t same = 0;
    for (size_t i = 0; i < steps.size(); ++i) same += sampler.next(steps[i].data(), size) == picked[i];
    ours.push_back(secondsSince(start) * 1e3 / static_cast<double>(steps.size()));
    if (same != steps.size()) {
      std::printf("sampler: %zu of %zu tokens differ from llama.cpp's chain\n", steps.size() - same, steps.size());
      return 1;
    }
    ratios.push_back(ours.back() / theirs.back());
  }
  const Spread ratio = spreadOf(ratios);
  std::printf("sampler llama.cpp's chain %.3f ms a token, ours %.3f ms (the same %zu tokens), ratio %.3f "
              "(spread %.3f-%.3f, median of %d)\n",
              spreadOf(theirs).median, spreadOf(ours).median, steps.size(), ratio.median, ratio.low, ratio.high,
              rounds);
  return 0;
}

// Generation of the engine, the bare loop and the bare loop choosing no
// token, one after another in one process, round by round: the machine's
// noise meets all three alike, and each round's ratios are its own.
int paired(const QString& model, int rounds) {
  LlamaEngine engine;
  auto token = std::make_shared<CancelToken>();
  const auto none = [](const QString&) {};
  BareLoop loop(model.toLocal8Bit().constData());
  if (!loop.ctx) return 1;
  const auto ours = [&] {
    engine.generate(model, Brevio::systemMessage, QStringLiteral("Hi"), 128, token, none);
    return engine.lastStats().generatedTokens / engine.lastStats().generateSeconds;
  };
  ours(), loop.tg128(true), loop.tg128(false);  // warm-ups
  std::vector<double> toBare, toDecode, bareToDecode;
  for (int round = 1; round <= rounds; ++round) {
    const double o = ours(), b = loop.tg128(true), d = loop.tg128(false);
    std::printf("paired round %d: ours %.2f, bare loop %.2f, decoding only %.2f tokens/s\n", round, o, b, d);
    toBare.push_back(o / b);
    toDecode.push_back(o / d);
    bareToDecode.push_back(b / d);
  }
  const auto figure = [](const std::vector<double>& v) {
    const Spread spread = spreadOf(v);
    return QStringLiteral("%1 (spread %2-%3)")
        .arg(spread.median, 0, 'f', 3)
        .arg(spread.low, 0, 'f', 3)
        .arg(spread.high, 0, 'f', 3)
        .toStdString();
  };
  std::printf("paired tg128 ours/bare-loop %s, ours/decoding-only %s, bare-loop/decoding-only %s "
              "(medians of %d, threads %d)\n",
              figure(toBare).c_str(), figure(toDecode).c_str(), figure(bareToDecode).c_str(), rounds,
              LlamaEngine::threadCount());
  return 0;
}

int notes(const QString& model, int rounds) {
  LlamaEngine engine;
  const QString text = longText();
  QString finalUser;
  int finalBudget = 0;
  const Brevio::Generate generate = [&](const QString&, const QString& system, const QString& user, int maxTokens,
                                        const CancelTokenPtr& t, const Brevio::Update& onUpdate,
                                        const Brevio::Progress& onPrompt) {
    // A section's note (kept under the pipeline's own budget), or the final pass.
    if (user.startsWith(Brevio::sectionRequest))
      return engine.generate(model, system, user, noteTokens(), t, onUpdate, onPrompt);
    finalUser = user;
    finalBudget = maxTokens;
    return engine.generate(model, system, user, maxTokens, t, onUpdate, onPrompt);
  };
  NoteCache cache;
  auto token = std::make_shared<CancelToken>();
  engine.fittedPromptTokens(model, Brevio::systemMessage, QStringLiteral("Hi"), 0);  // loaded
  auto started = std::chrono::steady_clock::now();
  double firstPass = 0;
  const Brevio::Update status = [&](const QString& s) {
    if (s == QStringLiteral("Summarizing…") && firstPass == 0) firstPass = secondsSince(started);
  };
  Brevio::run(
      text, Brevio::SummaryMode::bullets, Brevio::SummaryLength::balanced, token, status, [](const QString&) {},
      generate, &cache);
  const double first = secondsSince(started);
  std::printf(
      "notes first summary %.1f s, its first pass (10 of 25 sections, sequential, notes of at most %d tokens) %.1f s, "
      "peak memory %ld MB\n",
      first, noteTokens(), firstPass, peakKilobytes() / 1024);
  // Interleaved rounds, so that the machine's load meets both alike.
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    started = std::chrono::steady_clock::now();
    Brevio::run(
        text, Brevio::SummaryMode::tldr, Brevio::SummaryLength::balanced, token, [](const QString&) {},
        [](const QString&) {}, generate, &cache);
    const double rerun = secondsSince(started);
    started = std::chrono::steady_clock::now();
    engine.generate(model, Brevio::systemMessage, finalUser, finalBudget, token, [](const QString&) {});
    const double alone = secondsSince(started);
    std::printf("notes round %d: re-run in another style %.2f s, its final pass alone %.2f s\n", round + 1, rerun,
                alone);
    ratios.push_back(rerun / alone);
  }
  const Spread ratio = spreadOf(ratios);
  std::printf("ratio re-run/final-pass %.3f (spread %.3f-%.3f, median of %d, target <= 1.1)\n",
              ratio.median, ratio.low, ratio.high, rounds);
  return 0;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured, also into a pipe
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_engine MODEL REPETITIONS [--bare | --sampler | --paired | --notes | TEST...]\n");
    return 2;
  }
  const int repetitions = std::atoi(argv[2]);
  if (argc == 4 && std::strcmp(argv[3], "--bare") == 0) return bare(argv[1], repetitions);
  if (argc == 4 && std::strcmp(argv[3], "--sampler") == 0) return samplerCost(argv[1], std::max(1, repetitions));
  if (argc == 4 && std::strcmp(argv[3], "--paired") == 0)
    return paired(QString::fromLocal8Bit(argv[1]), std::max(1, repetitions));
  // Here REPETITIONS counts the interleaved rounds of the re-run and its final pass.
  if (argc == 4 && std::strcmp(argv[3], "--notes") == 0)
    return notes(QString::fromLocal8Bit(argv[1]), std::max(1, repetitions));
  if (argc == 4 && std::strcmp(argv[3], "--parallel-notes") == 0) return parallelNotes(argv[1]);
  QStringList tests;
  for (int i = 3; i < argc; ++i) tests.append(QString::fromLocal8Bit(argv[i]));
  if (tests.isEmpty()) tests = {QStringLiteral("pp512"), QStringLiteral("pp2048"), QStringLiteral("tg128")};
  const QString model = QString::fromLocal8Bit(argv[1]);
  LlamaEngine engine;
  auto token = std::make_shared<CancelToken>();
  auto none = [](const QString&) {};
  std::printf("threads %d\n", LlamaEngine::threadCount());
  for (int size : {512, 2048}) {
    if (!tests.contains(QStringLiteral("pp%1").arg(size))) continue;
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
  if (!tests.contains(QStringLiteral("tg128"))) return 0;
  engine.generate(model, Brevio::systemMessage, QStringLiteral("Hi"), 128, token, none);  // warm-up
  double tokens = 0, seconds = 0;
  for (int r = 0; r < repetitions; ++r) {
    engine.generate(model, Brevio::systemMessage, QStringLiteral("Hi"), 128, token, none);
    tokens += engine.lastStats().generatedTokens;
    seconds += engine.lastStats().generateSeconds;
  }
  std::printf("tg128 %.2f (%d tokens)\n", tokens / seconds, engine.lastStats().generatedTokens);
  return 0;
}
