#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/AppError.h"
#include "core/CancelToken.h"

struct llama_model;
struct llama_context;
struct llama_vocab;

// The model file is there but llama.cpp cannot load it (damaged, or no model at
// all): the one failure a fresh download can mend.
struct ModelLoadError : AppError {
  using AppError::AppError;
};

// The local language model over llama.cpp, one generation at a time. The
// engine's own thread loads the model ahead of a request (preload) and frees
// model and context once no request has come for the keep-alive time.
class LlamaEngine {
 public:
  // The application's composition root makes one and hands it to those that use
  // it; tests make engines of their own, one per model.
  LlamaEngine() = default;
  // Stops the engine's thread and frees what it loaded.
  ~LlamaEngine();
  LlamaEngine(const LlamaEngine&) = delete;
  LlamaEngine& operator=(const LlamaEngine&) = delete;

  // Tokens of the prompt evaluated so far, and all of them; after every batch.
  using PromptProgress = std::function<void(int done, int total)>;

  // Blocking; throws AppError. onUpdate gets the untrimmed answer so far, with the lock held.
  // A cancelled token stops the prompt's evaluation within one graph step and
  // the token loop before its next sample; the answer so far is returned.
  // A failed evaluation, of the prompt or of a generated token, is an error.
  QString generate(const QString& path, const QString& system, const QString& user, int maxTokens,
                   const CancelTokenPtr& token, const std::function<void(const QString&)>& onUpdate,
                   const PromptProgress& onPrompt = {});

  // ChatML, for a model whose file has no chat template llama.cpp knows.
  static QString chatPrompt(const QString& system, const QString& user);
  // The prompt text generate() would tokenize for `path`, in the model's own
  // chat format; loads the model like generate() does.
  QString promptText(const QString& path, const QString& system, const QString& user);
  // What, besides the model file and the request, decides an answer: the
  // context, the sampler chain and its seed. Cached answers are keyed by it.
  static QString settings();
  static int threadCount();
  // First thing in main(), before any other thread exists: llama.cpp's first
  // initialisation writes the environment (setenv), which must not race with
  // a getenv on another thread. Later calls do nothing.
  static void initializeBackend();

  // Token count of the prompt that generate() would decode for these inputs
  // after fitting it to the budget; loads the model like generate() does.
  int fittedPromptTokens(const QString& path, const QString& system, const QString& user, int maxTokens);

  static constexpr int contextLength = 4096;
  static constexpr std::chrono::milliseconds defaultKeepAlive = std::chrono::minutes(5);

  // Starts loading `path` on the engine's thread when it is not loaded; returns at once.
  // A generate() meanwhile waits for the load instead of starting one of its own.
  void preload(const QString& path);
  bool isLoaded();
  // How long model and context stay after the last generation ends (tests shorten it).
  void setKeepAlive(std::chrono::milliseconds value);
  // Ends the engine's thread, abandoning a load and aborting a running
  // evaluation; for the end of the process. Later calls work without the thread.
  void shutDown();

  // The device the loaded model runs on, in words ("the CPU (NAME)", "the GPU
  // NAME (Vulkan)"); empty while none is loaded.
  QString device() {
    std::lock_guard guard(lock);
    return runsOn;
  }
  // Called on the loading thread, with the engine's lock held, after each load.
  void setDeviceListener(std::function<void(const QString&)> listener) {
    std::lock_guard guard(lock);
    onDevice = std::move(listener);
  }

  // What the last (or the running) generate() call did, for benchmarks: its
  // load and prompt figures are there by its first update.
  struct Stats {
    int promptTokens = 0;
    int generatedTokens = 0;
    double loadSeconds = 0;      // from the call until the model was ready (a load, or the rest of one)
    double promptSeconds = 0;    // memory clear and prompt decode
    double generateSeconds = 0;  // the token loop
    bool promptAborted = false;  // a cancel stopped the prompt's evaluation part-way
  };
  // Never waits for a running generation.
  Stats lastStats() {
    std::lock_guard guard(statsLock);
    return published;
  }

 private:
  struct InUse;
  void loadIfNeeded(const QString& path);
  // Model and context on llama.cpp's device `device` (-1: the CPU); false when either fails.
  bool loadOn(const QString& path, int device);
  void unload();
  void housekeeping();
  void startThreadLocked();
  static bool shouldAbort(void* engine);
  std::vector<int> tokenize(const QString& text);
  QString formatPrompt(const QString& system, const QString& user);
  std::vector<int> fitPrompt(const QString& system, QString user, int maxTokens);

  std::mutex lock;
  llama_model* model = nullptr;
  llama_context* ctx = nullptr;
  const llama_vocab* vocab = nullptr;
  QString loadedPath;
  QString runsOn;
  bool contextFailed = false;
  int failedDevice = -2;  // a device whose load failed; the CPU (-1) never counts
  std::function<void(const QString&)> onDevice;
  Stats stats;  // the running call's, guarded by `lock`
  void publishStats() {
    std::lock_guard guard(statsLock);
    published = stats;
  }
  std::mutex statsLock;
  Stats published;

  // The engine's thread and what it is asked to do; guarded by `lock`.
  std::thread worker;
  std::condition_variable wake;
  std::optional<QString> loadRequest;
  std::optional<std::chrono::steady_clock::time_point> idleSince;
  std::chrono::milliseconds keepAlive = defaultKeepAlive;
  // Read by llama.cpp's threads while the lock is held elsewhere.
  std::atomic<const CancelToken*> running{nullptr};
  std::atomic<bool> stopping{false};
};
