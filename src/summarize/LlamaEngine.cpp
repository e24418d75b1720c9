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

namespace {

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether `b` may follow `lead` as the second byte (excludes overlongs, surrogates, > U+10FFFF).
bool validSecond(unsigned char lead, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (lead == 0xE0) return b >= 0xA0;
  if (lead == 0xED) return b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90;
  if (lead == 0xF4) return b <= 0x8F;
  return true;
}

// Splits pending bytes into complete valid text (appended to `text`) and an
// incomplete tail that a later piece may finish (left in `pending`). Bytes
// that can never become valid UTF-8 are dropped, so one stray byte cannot
// hold back every later piece of the answer.
// Returns true when nothing incomplete is left.
bool takeValid(std::string& pending, std::string& text) {
  std::string out;
  size_t i = 0;
  const size_t n = pending.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(pending[i]);
    const int len = sequenceLength(lead);
    if (len == 0) {
      ++i;
      continue;
    }
    size_t j = 1;
    bool broken = false;
    while (j < static_cast<size_t>(len) && i + j < n) {
      const auto b = static_cast<unsigned char>(pending[i + j]);
      if (j == 1 ? !validSecond(lead, b) : (b & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      ++j;
    }
    if (broken) {
      i += j;  // drop the lead and the continuation bytes it had
      continue;
    }
    if (j < static_cast<size_t>(len)) {  // incomplete tail: wait for the next piece
      text += out;
      pending.erase(0, i);
      return false;
    }
    out.append(pending, i, len);
    i += len;
  }
  text += out;
  pending.clear();
  return true;
}

void silence(ggml_log_level, const char*, void*) {}

struct SamplerChain {
  llama_sampler* chain;
  SamplerChain() : chain(llama_sampler_chain_init(llama_sampler_chain_default_params())) {
    llama_sampler_chain_add(chain, llama_sampler_init_top_k(40));
    llama_sampler_chain_add(chain, llama_sampler_init_top_p(0.9f, 1));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(0.3f));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(1234));
  }
  ~SamplerChain() { llama_sampler_free(chain); }
};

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

LlamaEngine& LlamaEngine::shared() {
  static LlamaEngine* instance = new LlamaEngine();
  return *instance;
}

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

void LlamaEngine::loadIfNeeded(const QString& path) {
  if (ctx && loadedPath == path) return;
  unload();
  initializeBackend();
  Devices::load();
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
  std::vector<int> prompt = tokenize(chatPrompt(system, user));
  qsizetype userLength = Text::characterCount(user);
  while (static_cast<int>(prompt.size()) > budget && userLength >= 201) {
    const auto keep = static_cast<qsizetype>(static_cast<double>(userLength) *
                                             (static_cast<double>(budget) / static_cast<double>(prompt.size())) * 0.92);
    user = Text::leftCharacters(user, keep);
    userLength = keep;
    prompt = tokenize(chatPrompt(system, user));
  }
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

QString LlamaEngine::generate(const QString& path, const QString& system, const QString& user, int maxTokens,
                              const CancelTokenPtr& token, const std::function<void(const QString&)>& onUpdate) {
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
  const int32_t evaluated = llama_decode(ctx, llama_batch_get_one(prompt.data(), static_cast<int32_t>(prompt.size())));
  // Aborted (2) for a cancelled request: it ends like one cancelled before its first token.
  if (token->isCancelled() || stopping) {
    stats.promptAborted = evaluated == 2;
    return QString();
  }
  if (evaluated != 0) throw AppError(QStringLiteral("Model evaluation failed (%1).").arg(evaluated));

  const auto decoded = Clock::now();
  stats.promptSeconds = std::chrono::duration<double>(decoded - started).count();
  publishStats();
  SamplerChain sampler;
  std::string answer;
  std::string pending;
  char piece[256];
  for (int step = 0; step < maxTokens; ++step) {
    if (token->isCancelled() || stopping) break;
    llama_token next = llama_sampler_sample(sampler.chain, ctx, -1);
    if (llama_vocab_is_eog(vocab, next)) break;
    ++stats.generatedTokens;
    const int32_t bytes = llama_token_to_piece(vocab, next, piece, sizeof piece, 0, false);
    if (bytes >= 1) {
      pending.append(piece, static_cast<size_t>(bytes));
      const size_t before = answer.size();
      if (takeValid(pending, answer) && answer.size() > before) onUpdate(QString::fromUtf8(answer));
    }
    if (llama_decode(ctx, llama_batch_get_one(&next, 1)) != 0) break;
  }
  stats.generateSeconds = std::chrono::duration<double>(Clock::now() - decoded).count();
  return Text::trimmed(QString::fromUtf8(answer));
}
