#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <vector>

#include "core/CancelToken.h"

struct llama_model;
struct llama_context;
struct llama_vocab;

// The local language model over llama.cpp: loaded once, kept for the process,
// one generation at a time.
class LlamaEngine {
 public:
  static LlamaEngine& shared();
  // The application uses shared(); tests make engines of their own, one per model.
  LlamaEngine() = default;
  // The shared engine lives until the process ends and is never destroyed;
  // an engine of a test frees what it loaded.
  ~LlamaEngine();
  LlamaEngine(const LlamaEngine&) = delete;
  LlamaEngine& operator=(const LlamaEngine&) = delete;

  // Blocking; throws AppError. onUpdate gets the untrimmed answer so far, with the lock held.
  QString generate(const QString& path, const QString& system, const QString& user, int maxTokens,
                   const CancelTokenPtr& token, const std::function<void(const QString&)>& onUpdate);

  static QString chatPrompt(const QString& system, const QString& user);
  static int threadCount();

  // Token count of the prompt that generate() would decode for these inputs
  // after fitting it to the budget; loads the model like generate() does.
  int fittedPromptTokens(const QString& path, const QString& system, const QString& user, int maxTokens);

  static constexpr int contextLength = 4096;

  // What the last generate() call did, for benchmarks.
  struct Stats {
    int promptTokens = 0;
    int generatedTokens = 0;
    double promptSeconds = 0;    // memory clear and prompt decode
    double generateSeconds = 0;  // the token loop
  };
  Stats lastStats() {
    std::lock_guard guard(lock);
    return stats;
  }

 private:
  void loadIfNeeded(const QString& path);
  std::vector<int> tokenize(const QString& text);
  std::vector<int> fitPrompt(const QString& system, QString user, int maxTokens);

  std::mutex lock;
  llama_model* model = nullptr;
  llama_context* ctx = nullptr;
  const llama_vocab* vocab = nullptr;
  Stats stats;
};
