#include "summarize/LlamaEngine.h"

#include <llama.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/AppError.h"
#include "core/Text.h"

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

LlamaEngine& LlamaEngine::shared() {
  static LlamaEngine* instance = new LlamaEngine();
  return *instance;
}

LlamaEngine::~LlamaEngine() {
  if (ctx) llama_free(ctx);
  if (model) llama_model_free(model);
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
  if (ctx) return;
  llama_log_set(silence, nullptr);  // nothing is logged
  llama_backend_init();
  llama_model_params modelParams = llama_model_default_params();
  modelParams.n_gpu_layers = 99;
  llama_model* loaded = llama_model_load_from_file(path.toUtf8().constData(), modelParams);
  if (!loaded) throw AppError(QStringLiteral("Could not load the language model."));
  llama_context_params contextParams = llama_context_default_params();
  contextParams.n_ctx = contextLength;
  contextParams.n_batch = contextLength;
  contextParams.n_threads = threadCount();
  contextParams.n_threads_batch = threadCount();
  llama_context* created = llama_init_from_model(loaded, contextParams);
  if (!created) {
    llama_model_free(loaded);
    throw AppError(QStringLiteral("Could not create the model context."));
  }
  model = loaded;
  ctx = created;
  vocab = llama_model_get_vocab(loaded);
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

int LlamaEngine::fittedPromptTokens(const QString& path, const QString& system, const QString& user, int maxTokens) {
  std::lock_guard guard(lock);
  loadIfNeeded(path);
  return static_cast<int>(fitPrompt(system, user, maxTokens).size());
}

QString LlamaEngine::generate(const QString& path, const QString& system, const QString& user, int maxTokens,
                              const CancelTokenPtr& token, const std::function<void(const QString&)>& onUpdate) {
  std::lock_guard guard(lock);
  loadIfNeeded(path);
  if (!ctx || !vocab) throw AppError(QStringLiteral("Model not loaded."));

  std::vector<llama_token> prompt;
  for (int id : fitPrompt(system, user, maxTokens)) prompt.push_back(id);

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  stats = {static_cast<int>(prompt.size()), 0, 0, 0};
  llama_memory_clear(llama_get_memory(ctx), true);
  const int32_t evaluated = llama_decode(ctx, llama_batch_get_one(prompt.data(), static_cast<int32_t>(prompt.size())));
  if (evaluated != 0) throw AppError(QStringLiteral("Model evaluation failed (%1).").arg(evaluated));

  const auto decoded = Clock::now();
  stats.promptSeconds = std::chrono::duration<double>(decoded - started).count();
  SamplerChain sampler;
  std::string answer;
  std::string pending;
  char piece[256];
  for (int step = 0; step < maxTokens; ++step) {
    if (token->isCancelled()) break;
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
