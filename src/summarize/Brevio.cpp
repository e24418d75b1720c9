#include "summarize/Brevio.h"

#include "core/Text.h"
#include "model/ModelManager.h"
#include "summarize/LlamaEngine.h"
#include "summarize/NoteCache.h"

namespace Brevio {

const QString systemMessage = QStringLiteral(
    "You are a precise summarization assistant. Use only information present in the provided text. "
    "Never invent facts. Reply with the summary only, formatted as Markdown, without any preamble.");
const QString sectionRequest = QStringLiteral(
    "Summarize the key facts, decisions and any tasks (with owners and deadlines) from this excerpt in 3 to "
    "5 concise sentences.\n\nExcerpt:\n");

QString modeName(SummaryMode mode) {
  switch (mode) {
    case SummaryMode::bullets:
      return QStringLiteral("3 Bullets");
    case SummaryMode::executive:
      return QStringLiteral("Executive");
    case SummaryMode::tldr:
      return QStringLiteral("TL;DR");
    case SummaryMode::actions:
      return QStringLiteral("Actions");
  }
  return {};
}

std::optional<SummaryMode> modeFromName(const QString& name) {
  for (SummaryMode mode : allModes)
    if (modeName(mode) == name) return mode;
  return std::nullopt;
}

// Shortens every run of `c` longer than `longest` to `longest`: what replacing
// the run's (longest + 1)-fold repetition until none is left ends with, in one pass.
static QString collapseRuns(const QString& text, QChar c, qsizetype longest) {
  QString result;
  result.reserve(text.size());
  qsizetype run = 0;
  for (const QChar ch : text) {
    run = ch == c ? run + 1 : 0;
    if (run <= longest) result.append(ch);
  }
  return result;
}

QString normalize(const QString& text) {
  QString result = text;
  // NUL is where every source's text stops being text (binary files, UTF-16
  // without a byte-order mark): it never reaches the model or a note.
  result.remove(QChar(0));
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QChar(0x00A0), QChar(u' '));
  result = collapseRuns(result, u'\n', 2);
  result = collapseRuns(result, u' ', 1);
  return Text::trimmed(result);
}

QStringList chunks(const QString& text, qsizetype size) {
  QStringList result;
  QString current;
  qsizetype currentCount = 0;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    QString rest = line.toString();
    qsizetype restCount = Text::characterCount(rest);
    while (restCount > size) {
      if (!current.isEmpty()) {
        result.append(current);
        current.clear();
        currentCount = 0;
      }
      const QString head = Text::leftCharacters(rest, size);
      result.append(head);
      rest = rest.mid(head.size());
      restCount -= size;
    }
    if (currentCount + restCount + 1 > size) {
      if (!current.isEmpty()) result.append(current);
      current.clear();
      currentCount = 0;
    }
    if (current.isEmpty()) {
      current = rest;
      currentCount = restCount;
    } else {
      current += u'\n' + rest;
      currentCount += 1 + restCount;
    }
  }
  if (!current.isEmpty()) result.append(current);
  return result;
}

Instruction instruction(SummaryMode mode, SummaryLength length) {
  struct Row {
    const char16_t* beginning;
    const char16_t* ending;
    const char16_t* phrase[3];
    int budget[3];
  };
  static const Row rows[] = {
      {u"Summarize the text as exactly 3 key takeaways. Use Markdown bullets starting with \"- \", ",
       u".",
       {u"each under 15 words", u"each one clear sentence", u"each two to three sentences with specific details"},
       {110, 220, 440}},
      {u"Write an executive summary as ",
       u". Lead with the most important point and finish with any implication or decision needed.",
       {u"one short paragraph of 2 sentences", u"one paragraph of 4 to 5 sentences",
        u"two paragraphs totalling 8 to 10 sentences"},
       {110, 240, 460}},
      {u"Write a TL;DR in ",
       u". Begin with \"**TL;DR:** \".",
       {u"a single sentence under 25 words", u"two sentences", u"three to four sentences"},
       {60, 110, 210}},
      {u"Extract the action items and next steps as a Markdown checklist, each line starting with \"- [ ] \", ",
       u". Include the owner and deadline when the text mentions them. If there are no action items, reply "
       u"exactly: No action items found.",
       {u"at most 3 items", u"at most 6 items", u"every item, adding brief context to each"},
       {120, 260, 520}},
  };
  const Row& row = rows[static_cast<int>(mode)];
  const int i = static_cast<int>(length);
  return {QString::fromUtf16(row.beginning) + QString::fromUtf16(row.phrase[i]) + QString::fromUtf16(row.ending),
          row.budget[i]};
}

QString modelPath() { return ModelManager::modelPath(); }

// The sections a long text is read as: at most ten, sampled evenly, and how many there were.
static std::pair<QStringList, qsizetype> keptSections(const QString& cleaned) {
  QStringList sections = chunks(cleaned, sectionSize);
  const qsizetype n = sections.size();
  if (n > mostSections) {
    QStringList kept;
    for (int i = 0; i < mostSections; ++i)
      kept.append(sections[static_cast<qsizetype>(i * (static_cast<double>(n) / 10.0))]);
    sections = kept;
  }
  return {sections, n};
}

std::optional<Coverage> coverage(const QString& cleaned) {
  if (!Text::longerThan(cleaned, singlePassLimit)) return std::nullopt;
  const qsizetype total = chunks(cleaned, sectionSize).size();
  if (total <= mostSections) return std::nullopt;
  return Coverage{mostSections, static_cast<int>(total)};
}

QString coverageText(const Coverage& c) {
  return QStringLiteral("The summary covers %1 sampled parts of %2.").arg(c.kept).arg(c.total);
}

// The status while a prompt is read: `reading` with the share read so far
// ("Reading the text… 40 %"), then `after` once all of it is in. A prompt of
// one batch says nothing more.
static Progress readingProgress(const Update& status, const QString& reading, const QString& after) {
  auto shown = std::make_shared<bool>(false);
  return [=](int done, int total) {
    if (total <= 0) return;
    if (done < total) {
      status(QStringLiteral("%1 %2 %").arg(reading).arg(static_cast<int>(100LL * done / total)));
      *shown = true;
    } else if (*shown) {
      status(after);
    }
  };
}

QString run(const QString& text, SummaryMode mode, SummaryLength length, const CancelTokenPtr& token,
            const Update& status, const Update& output, const Generate& generate, NoteCache* notes) {
  const QString path = modelPath();
  const QString cleaned = normalize(text);

  QString heading;
  QString body;
  bool sectioned = false;
  if (!Text::longerThan(cleaned, singlePassLimit)) {
    heading = QStringLiteral("Text:");
    body = cleaned;
  } else {
    sectioned = true;
    const QStringList sections = keptSections(cleaned).first;
    const qsizetype m = sections.size();
    const QString model = notes ? NoteCache::modelIdentity(path) : QString();
    QStringList made;
    for (qsizetype k = 1; k <= m; ++k) {
      if (token->isCancelled()) return QString(u""_qs);
      const QString part = QStringLiteral("Reading part %1 of %2…").arg(k).arg(m);
      status(part);
      const QString request = sectionRequest + sections[k - 1];
      const NoteCache::Key key{model, LlamaEngine::settings(),
                               systemMessage + u'\0' + request + u'\0' + QString::number(sectionNoteTokens)};
      std::optional<QString> note = notes ? notes->find(key) : std::nullopt;
      if (!note) {
        note = generate(
            path, systemMessage, request, sectionNoteTokens, token, [](const QString&) {},
            readingProgress(status, part, part));
        // A note cut short by a cancel is not the note of this section.
        if (notes && !token->isCancelled()) notes->store(key, *note);
      }
      made.append(QStringLiteral("Section %1: ").arg(k) + *note);
    }
    heading = QStringLiteral("Notes from consecutive sections of one document:");
    body = made.join(u'\n');
  }
  if (token->isCancelled()) return QString(u""_qs);
  const QString summarizing = QStringLiteral("Summarizing…");
  status(summarizing);
  const Instruction chosen = instruction(mode, length);
  const QString user = chosen.text + QStringLiteral("\n\n") + heading + u'\n' + body;
  return generate(
      path, systemMessage, user, chosen.maxTokens, token, output,
      readingProgress(status, sectioned ? QStringLiteral("Reading the notes…") : QStringLiteral("Reading the text…"),
                      summarizing));
}

}  // namespace Brevio
