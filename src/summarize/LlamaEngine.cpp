#include "summarize/LlamaEngine.h"

#include <llama.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

#include "core/AppError.h"
#include "core/Input.h"
#include "core/Text.h"
#include "summarize/Devices.h"
#include "summarize/Sampler.h"
#include "summarize/Utf8Pieces.h"

namespace {

void silence(ggml_log_level, const char*, void*) {}

}  // namespace

void LlamaEngine::initializeBackend() {
  static std::once_flag once;
  std::call_once(once, [] {
    llama_log_set(silence, nullptr);  // nothing is logged
    llama_backend_init();
    Devices::prepareEnvironment();
  });
}

namespace {
// Also before main(), while the process has a single thread, for every program
// that links the engine (tests and benchmarks too): then no getenv of another
// thread, such as a test framework's watchdog, can meet that write.
const bool backendInitialized = (LlamaEngine::initializeBackend(), true);
}  // namespace

LlamaEngine::~LlamaEngine() {
  shutDown();
  unload();
}

void LlamaEngine::startThreadLocked() {
  if (!worker.joinable() && !stopping) worker = std::thread(&LlamaEngine::housekeeping, this);
}

void LlamaEngine::housekeeping() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock guard(lock);
  while (!stopping) {
    if (loadRequest) {
      const QString path = *std::exchange(loadRequest, std::nullopt);
      try {
        loadIfNeeded(path);
      } catch (const AppError&) {
        // The request that follows tries again and reports it.
      }
      // The keep-alive counts from the preload, so one that no request follows is freed too.
      idleSince = Clock::now();
      continue;
    }
    if (ctx && idleSince) {
      const auto deadline = *idleSince + keepAlive;
      if (Clock::now() >= deadline) {
        unload();
        continue;
      }
      wake.wait_until(guard, deadline);
    } else {
      wake.wait(guard);
    }
  }
}

void LlamaEngine::preload(const QString& path) {
  // Called on the main thread: a generation holding the lock has its model
  // already, so this never waits for one.
  std::unique_lock guard(lock, std::try_to_lock);
  if (!guard.owns_lock() || stopping || (ctx && loadedPath == path)) return;
  startThreadLocked();
  loadRequest = path;
  wake.notify_one();
}

bool LlamaEngine::isLoaded() {
  std::lock_guard guard(lock);
  return ctx != nullptr;
}

void LlamaEngine::setKeepAlive(std::chrono::milliseconds value) {
  std::lock_guard guard(lock);
  keepAlive = value;
  wake.notify_one();
}

void LlamaEngine::shutDown() {
  // First, without the lock: a running load or evaluation sees it and ends,
  // which lets the lock go.
  stopping = true;
  std::thread ending;
  {
    std::lock_guard guard(lock);
    ending = std::move(worker);
    wake.notify_one();
  }
  if (ending.joinable()) ending.join();
}

bool LlamaEngine::shouldAbort(void* data) {
  const auto* engine = static_cast<const LlamaEngine*>(data);
  if (engine->stopping.load(std::memory_order_relaxed)) return true;
  const CancelToken* token = engine->running.load(std::memory_order_acquire);
  return token && token->isCancelled();
}

void LlamaEngine::unload() {
  if (ctx) llama_free(ctx);
  if (model) llama_model_free(model);
  const bool freed = ctx || model;
  ctx = nullptr;
  model = nullptr;
  vocab = nullptr;
  loadedPath.clear();
  runsOn.clear();
  // The context's buffers leave holes in the heap; give them back to the system.
  if (freed) malloc_trim(0);
}

int LlamaEngine::threadCount() {
  // The processors this process may run on (its affinity, as `nproc` counts
  // them), so a CPU limit set by the user or a container is respected.
  long active = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) active = CPU_COUNT(&set);
  if (active < 1) active = sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::max<long>(2, active - 2));
}

QString LlamaEngine::chatPrompt(const QString& system, const QString& user) {
  return QStringLiteral("<|im_start|>system\n") + system + QStringLiteral("<|im_end|>\n<|im_start|>user\n") + user +
         QStringLiteral("<|im_end|>\n<|im_start|>assistant\n");
}

QString LlamaEngine::settings() {
  return QStringLiteral("n_ctx=%1 top_k=%2 top_p=%3 temp=%4 seed=%5")
      .arg(contextLength)
      .arg(Sampler::topK)
      .arg(double(Sampler::topP))
      .arg(double(Sampler::temperature))
      .arg(Sampler::seed);
}

QString LlamaEngine::formatPrompt(const QString& system, const QString& user) {
  // The model's own template, as far as llama.cpp knows it; ChatML (what
  // Qwen2.5's template gives) where the file has none or an unknown one.
  const char* tmpl = model ? llama_model_chat_template(model, nullptr) : nullptr;
  if (!tmpl) return chatPrompt(system, user);
  const QByteArray s = system.toUtf8();
  const QByteArray u = user.toUtf8();
  const llama_chat_message messages[2] = {{"system", s.constData()}, {"user", u.constData()}};
  std::vector<char> buffer(static_cast<size_t>(s.size() + u.size()) + 256);
  int32_t n = llama_chat_apply_template(tmpl, messages, 2, true, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (n > static_cast<int32_t>(buffer.size())) {
    buffer.resize(static_cast<size_t>(n));
    n = llama_chat_apply_template(tmpl, messages, 2, true, buffer.data(), n);
  }
  if (n < 0) return chatPrompt(system, user);
  return QString::fromUtf8(buffer.data(), n);
}

void LlamaEngine::loadIfNeeded(const QString& path) {
  if (ctx && loadedPath == path) return;
  unload();
  initializeBackend();
  Devices::load();
  // Without it nothing can run, and the model file is not at fault.
  if (!Devices::hasCpu())
    throw AppError(QStringLiteral("llama.cpp's CPU code for this processor is missing from %1: reinstall Brevio.")
                       .arg(Devices::folder()));
  // A pipe or device in the model's place would hold the load for ever.
  const Input::File file = Input::File::open(path);
  if (file.status() == Input::File::Status::notRegular)
    throw AppError(Input::notRegularMessage(QFileInfo(path).fileName()));
  const int chosen = Devices::chosenIndex();
  // A device that cannot take the model (too little memory, a driver fault)
  // gives way to the CPU without a word to the user, and is not tried again
  // once the CPU has shown that the model itself is sound.
  bool loaded = false;
  if (chosen >= 0 && chosen != failedDevice) {
    loaded = loadOn(path, chosen);
    if (!loaded && !stopping.load() && loadOn(path, -1)) {
      failedDevice = chosen;
      loaded = true;
    }
  } else {
    loaded = loadOn(path, -1);
  }
  if (loaded) return;
  // A load abandoned for quitting says nothing about the file.
  if (stopping.load()) throw AppError(QStringLiteral("Could not load the language model."));
  if (contextFailed) throw AppError(QStringLiteral("Could not create the model context."));
  throw ModelLoadError(QStringLiteral("Could not load the language model."));
}

bool LlamaEngine::loadOn(const QString& path, int device) {
  const Devices::QuietErrors quiet;
  llama_model_params modelParams = llama_model_default_params();
  // Every layer on a GPU; none where the CPU runs the model.
  ggml_backend_dev_t devices[2] = {device >= 0 ? ggml_backend_dev_get(static_cast<size_t>(device)) : nullptr, nullptr};
  modelParams.devices = devices;
  modelParams.n_gpu_layers = device >= 0 ? 99 : 0;
  // Quitting abandons a load instead of waiting for it.
  modelParams.progress_callback = [](float, void* data) { return !static_cast<LlamaEngine*>(data)->stopping.load(); };
  modelParams.progress_callback_user_data = this;
  contextFailed = false;
  llama_model* loaded = llama_model_load_from_file(path.toUtf8().constData(), modelParams);
  if (!loaded) return false;
  llama_context_params contextParams = llama_context_default_params();
  contextParams.n_ctx = contextLength;
  contextParams.n_batch = contextLength;
  contextParams.n_threads = threadCount();
  contextParams.n_threads_batch = threadCount();
  llama_context* created = llama_init_from_model(loaded, contextParams);
  if (!created) {
    llama_model_free(loaded);
    contextFailed = true;
    return false;
  }
  llama_set_abort_callback(created, shouldAbort, this);
  model = loaded;
  ctx = created;
  vocab = llama_model_get_vocab(loaded);
  loadedPath = path;
  runsOn = Devices::describe(device);
  if (onDevice) onDevice(runsOn);
  return true;
}

std::vector<int> LlamaEngine::tokenize(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const auto n = static_cast<int32_t>(utf8.size());
  std::vector<llama_token> ids(static_cast<size_t>(n) + 16);
  int32_t r = llama_tokenize(vocab, utf8.constData(), n, ids.data(), static_cast<int32_t>(ids.size()), false, true);
  if (r < 0) {
    ids.resize(static_cast<size_t>(-r));
    r = llama_tokenize(vocab, utf8.constData(), n, ids.data(), static_cast<int32_t>(ids.size()), false, true);
  }
  if (r < 0) return {};
  ids.resize(static_cast<size_t>(r));
  return std::vector<int>(ids.begin(), ids.end());
}

std::vector<int> LlamaEngine::fitPrompt(const QString& system, QString user, int maxTokens) {
  const int budget = contextLength - maxTokens - 16;
  std::vector<int> prompt = tokenize(formatPrompt(system, user));
  qsizetype userLength = Text::characterCount(user);
  const auto cut = [&](int limit, qsizetype shortest) {
    while (static_cast<int>(prompt.size()) > limit && userLength >= shortest) {
      const auto keep = static_cast<qsizetype>(
          static_cast<double>(userLength) * (static_cast<double>(limit) / static_cast<double>(prompt.size())) * 0.92);
      userLength = std::min(keep, userLength - 1);
      user = Text::leftCharacters(user, userLength);
      prompt = tokenize(formatPrompt(system, user));
    }
  };
  cut(budget, 201);
  // A text of few characters can still be many tokens (each character up to
  // Text::longestCluster code points): past the context it is cut further, as
  // the decoder takes no more.
  const int mostPromptTokens = contextLength - 16;
  cut(mostPromptTokens, 1);
  if (static_cast<int>(prompt.size()) > mostPromptTokens)
    throw AppError(QStringLiteral("The text does not fit the model."));
  return prompt;
}

// Held for a use of the model: no keep-alive runs out meanwhile, and it counts
// from the use's end, however it ends.
struct LlamaEngine::InUse {
  LlamaEngine& engine;
  explicit InUse(LlamaEngine& e) : engine(e) { engine.idleSince.reset(); }
  ~InUse() {
    engine.idleSince = std::chrono::steady_clock::now();
    engine.wake.notify_one();
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
};

namespace {
// Points llama.cpp's abort callback at a request's token while it evaluates.
struct Running {
  std::atomic<const CancelToken*>& slot;
  Running(std::atomic<const CancelToken*>& s, const CancelToken* token) : slot(s) { slot = token; }
  ~Running() { slot = nullptr; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};
}  // namespace

int LlamaEngine::fittedPromptTokens(const QString& path, const QString& system, const QString& user, int maxTokens) {
  std::lock_guard guard(lock);
  startThreadLocked();
  const InUse use(*this);
  loadIfNeeded(path);
  return static_cast<int>(fitPrompt(system, user, maxTokens).size());
}

QString LlamaEngine::promptText(const QString& path, const QString& system, const QString& user) {
  std::lock_guard guard(lock);
  startThreadLocked();
  const InUse use(*this);
  loadIfNeeded(path);
  return formatPrompt(system, user);
}

QString LlamaEngine::generate(const QString& path, const QString& system, const QString& user, int maxTokens,
                              const CancelTokenPtr& token, const std::function<void(const QString&)>& onUpdate,
                              const PromptProgress& onPrompt) {
  using Clock = std::chrono::steady_clock;
  const auto called = Clock::now();
  std::lock_guard guard(lock);
  startThreadLocked();
  const InUse use(*this);
  loadIfNeeded(path);
  if (!ctx || !vocab) throw AppError(QStringLiteral("Model not loaded."));

  std::vector<llama_token> prompt;
  for (int id : fitPrompt(system, user, maxTokens)) prompt.push_back(id);

  const auto started = Clock::now();
  stats = {static_cast<int>(prompt.size()), 0, std::chrono::duration<double>(started - called).count(), 0, 0, false};
  publishStats();
  // However the call ends, what it did is published.
  const struct Publish {
    LlamaEngine& engine;
    ~Publish() { engine.publishStats(); }
  } publish{*this};
  const Running evaluating(running, token.get());
  llama_memory_clear(llama_get_memory(ctx), true);
  // One physical batch a call, the size llama.cpp splits a long prompt into
  // anyway: the same work, and a progress figure after each.
  const auto total = static_cast<int32_t>(prompt.size());
  const auto step = std::max<int32_t>(1, static_cast<int32_t>(llama_n_ubatch(ctx)));
  int32_t evaluated = 0;
  for (int32_t done = 0; done < total && evaluated == 0;) {
    const int32_t n = std::min(step, total - done);
    evaluated = llama_decode(ctx, llama_batch_get_one(prompt.data() + done, n));
    if (evaluated == 0) {
      done += n;
      if (onPrompt && !token->isCancelled()) onPrompt(done, total);
    }
  }
  // Aborted (2) for a cancelled request: it ends like one cancelled before its first token.
  if (token->isCancelled() || stopping) {
    stats.promptAborted = evaluated == 2;
    return QString();
  }
  if (evaluated != 0) throw AppError(QStringLiteral("Model evaluation failed (%1).").arg(evaluated));

  const auto decoded = Clock::now();
  stats.promptSeconds = std::chrono::duration<double>(decoded - started).count();
  publishStats();
  Sampler sampler;
  const int32_t vocabularySize = llama_vocab_n_tokens(vocab);
  std::string answer;
  std::string pending;
  std::vector<char> piece(256);
  for (int step = 0; step < maxTokens; ++step) {
    if (token->isCancelled() || stopping) break;
    const float* logits = llama_get_logits_ith(ctx, -1);
    if (!logits) throw AppError(QStringLiteral("Model evaluation failed (no logits)."));
    llama_token next = sampler.next(logits, vocabularySize);
    if (llama_vocab_is_eog(vocab, next)) break;
    ++stats.generatedTokens;
    auto size = static_cast<int32_t>(piece.size());
    int32_t bytes = llama_token_to_piece(vocab, next, piece.data(), size, 0, false);
    if (bytes < 0) {  // a piece longer than the buffer: -bytes is its length
      piece.resize(static_cast<size_t>(-bytes));
      bytes = llama_token_to_piece(vocab, next, piece.data(), -bytes, 0, false);
    }
    if (bytes >= 1) {
      pending.append(piece.data(), static_cast<size_t>(bytes));
      const size_t before = answer.size();
      if (Utf8Pieces::takeValid(pending, answer) && answer.size() > before) onUpdate(QString::fromUtf8(answer));
    }
    const int32_t result = llama_decode(ctx, llama_batch_get_one(&next, 1));
    if (result != 0) {
      // A cancel aborts the step; anything else is a fault, never a shorter answer.
      if (token->isCancelled() || stopping) break;
      throw AppError(QStringLiteral("Model evaluation failed (%1).").arg(result));
    }
  }
  stats.generateSeconds = std::chrono::duration<double>(Clock::now() - decoded).count();
  return Text::trimmed(QString::fromUtf8(answer));
}
