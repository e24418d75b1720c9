#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <optional>

#include "core/CancelToken.h"

class NoteCache;

// The prompt pipeline: styles, lengths, instructions, clean-up, splitting and
// the one- or two-pass run. Holds no state.
namespace Brevio {
Q_NAMESPACE

enum class SummaryMode { bullets, executive, tldr, actions };
Q_ENUM_NS(SummaryMode)

enum class SummaryLength { brief = 0, balanced = 1, detailed = 2 };
Q_ENUM_NS(SummaryLength)

// "3 Bullets", "Executive", "TL;DR", "Actions".
QString modeName(SummaryMode mode);
std::optional<SummaryMode> modeFromName(const QString& name);
inline constexpr SummaryMode allModes[] = {SummaryMode::bullets, SummaryMode::executive, SummaryMode::tldr,
                                           SummaryMode::actions};

struct Instruction {
  QString text;
  int maxTokens;
};

inline constexpr qsizetype singlePassLimit = 7500;
inline constexpr qsizetype sectionSize = 6000;
inline constexpr int mostSections = 10;
inline constexpr int sectionNoteTokens = 170;
extern const QString systemMessage;
extern const QString sectionRequest;

using Update = std::function<void(const QString&)>;
// The prompt's tokens evaluated so far, and all of them.
using Progress = std::function<void(int done, int total)>;

// One chat turn: (model path, system, user, answer budget, token, onUpdate,
// onPrompt) -> trimmed answer. Takes a function that reports the prompt's
// progress, or one without that parameter (which reports none).
class Generate {
 public:
  using Full = std::function<QString(const QString& path, const QString& system, const QString& user, int maxTokens,
                                     const CancelTokenPtr& token, const Update& onUpdate, const Progress& onPrompt)>;
  Generate() = default;
  template <typename F>
  requires std::invocable<F&, const QString&, const QString&, const QString&, int, const CancelTokenPtr&, const Update&,
                          const Progress&>
  Generate(F f) : call(std::move(f)) {}  // NOLINT(google-explicit-constructor)
  template <typename F>
  requires(
      std::invocable<F&, const QString&, const QString&, const QString&, int, const CancelTokenPtr&, const Update&> &&
      !std::invocable<F&, const QString&, const QString&, const QString&, int, const CancelTokenPtr&, const Update&,
                      const Progress&>) Generate(F f)  // NOLINT(google-explicit-constructor)
      : call([f = std::move(f)](const QString& path, const QString& system, const QString& user, int maxTokens,
                                const CancelTokenPtr& token, const Update& onUpdate, const Progress&) mutable {
          return f(path, system, user, maxTokens, token, onUpdate);
        }) {}
  explicit operator bool() const { return static_cast<bool>(call); }
  QString operator()(const QString& path, const QString& system, const QString& user, int maxTokens,
                     const CancelTokenPtr& token, const Update& onUpdate, const Progress& onPrompt = {}) const {
    return call(path, system, user, maxTokens, token, onUpdate, onPrompt);
  }

 private:
  Full call;
};

QString normalize(const QString& text);
QStringList chunks(const QString& text, qsizetype size);
Instruction instruction(SummaryMode mode, SummaryLength length);

// The model file inside ModelManager::directory().
QString modelPath();

// How much of a long text the summary covers: `kept` sampled sections of
// `total`. None where it covers the whole text.
struct Coverage {
  int kept;
  int total;
};
std::optional<Coverage> coverage(const QString& cleaned);
// "The summary covers 10 sampled parts of 25."
QString coverageText(const Coverage& coverage);

// Blocking; call on a background thread. Throws what `generate` (the engine's
// call, or a test's) throws. With `notes`, section notes
// already made for the same request are taken from there, and new ones kept.
QString run(const QString& text, SummaryMode mode, SummaryLength length, const CancelTokenPtr& token,
            const Update& status, const Update& output, const Generate& generate, NoteCache* notes = nullptr);

}  // namespace Brevio
