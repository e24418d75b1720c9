#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/CancelToken.h"

// The prompt pipeline: styles, lengths, instructions, clean-up, splitting and
// the one- or two-pass run. Holds no state.
namespace Brevio {
Q_NAMESPACE

enum class SummaryMode { bullets, executive, tldr, actions };
Q_ENUM_NS(SummaryMode)

enum class SummaryLength { brief = 0, balanced = 1, detailed = 2 };
Q_ENUM_NS(SummaryLength)

// "3 Bullets", "Executive", "TL;DR", "Actions".
QString rawValue(SummaryMode mode);
std::optional<SummaryMode> modeFromRawValue(const QString& raw);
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
// One chat turn: (model path, system, user, answer budget, token, onUpdate) -> trimmed answer.
using Generate = std::function<QString(const QString& path, const QString& system, const QString& user, int maxTokens,
                                       const CancelTokenPtr& token, const Update& onUpdate)>;

QString normalize(const QString& text);
QStringList chunks(const QString& text, qsizetype size);
Instruction instruction(SummaryMode mode, SummaryLength length);

// The model file inside ModelManager::directory().
QString modelPath();

// Blocking; call on a background thread. Throws what `generate` throws.
// `generate` defaults to LlamaEngine::shared().
QString run(const QString& text, SummaryMode mode, SummaryLength length, const CancelTokenPtr& token,
            const Update& status, const Update& output, const Generate& generate = {});

}  // namespace Brevio
