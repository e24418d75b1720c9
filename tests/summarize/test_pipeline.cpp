// The prompt pipeline without a model: clean-up, splitting, instructions and
// the one- or two-pass run, with a generate function that records its calls.
#include <QtTest>
#include <mutex>

#include "core/AppError.h"
#include "core/Text.h"
#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"
#include "summarize/NoteCache.h"

using namespace Brevio;

namespace {
struct Call {
  QString system, user;
  int maxTokens;
};

// Records every model call and answers "note K" (or what `answer` gives).
struct Recorder {
  QList<Call> calls;
  QStringList statuses;
  QStringList outputs;
  std::function<QString(int index, const CancelTokenPtr&)> answer = [](int i, const CancelTokenPtr&) {
    return QStringLiteral("note %1").arg(i + 1);
  };
  // What each call reports of its prompt, as an engine does after each batch.
  QList<std::pair<int, int>> promptSteps;
  NoteCache* notes = nullptr;
  Generate generate() {
    return [this](const QString&, const QString& system, const QString& user, int maxTokens,
                  const CancelTokenPtr& token, const Update& onUpdate, const Progress& onPrompt) {
      calls.append({system, user, maxTokens});
      for (const auto& [done, total] : promptSteps) onPrompt(done, total);
      const QString result = answer(static_cast<int>(calls.size()) - 1, token);
      onUpdate(result);
      return result;
    };
  }
  QString run(const QString& text, const CancelTokenPtr& token = std::make_shared<CancelToken>(),
              SummaryMode mode = SummaryMode::tldr, SummaryLength length = SummaryLength::balanced) {
    return Brevio::run(
        text, mode, length, token, [this](const QString& s) { statuses.append(s); },
        [this](const QString& o) { outputs.append(o); }, generate(), notes);
  }
  void reset() {
    calls.clear();
    statuses.clear();
    outputs.clear();
  }
};

// `sections` sections of 6000 characters, section i made of one letter of its own.
QString lettered(int sections, char16_t first = u'A') {
  QStringList parts;
  for (int i = 0; i < sections; ++i) parts.append(QString(6000, QChar(first + i)));
  return parts.join(u'\n');
}

QStringList readingStatuses(int m) {
  QStringList result;
  for (int k = 1; k <= m; ++k) result.append(QStringLiteral("Reading part %1 of %2…").arg(k).arg(m));
  return result;
}

QString lines(int count, int width, QChar fill = u'x') {
  QStringList result;
  for (int i = 0; i < count; ++i) result.append(QString(width, fill));
  return result.join(u'\n');
}
}  // namespace

class TestPipeline : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void normalizes_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no-break space between spaces") << QStringLiteral("a \u00A0 b") << QStringLiteral("a b");
    QTest::newRow("CRLF pairs") << QStringLiteral("a\r\n\r\n\r\n\r\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("long run of line feeds") << QStringLiteral("a\n\n\n\n\n\n\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("two line feeds kept") << QStringLiteral("a\n\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("lone CR and tab kept") << QStringLiteral("a\rb\t\tc") << QStringLiteral("a\rb\t\tc");
    QTest::newRow("space runs") << QStringLiteral("a     b  c") << QStringLiteral("a b c");
    QTest::newRow("line of spaces kept as one") << QStringLiteral("a\n   \nb") << QStringLiteral("a\n \nb");
    QTest::newRow("ends trimmed") << QStringLiteral(" \n\t a b \u2029\n") << QStringLiteral("a b");
    QTest::newRow("empty") << QString() << QString();
  }
  void normalizes() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normalize(input), expected);
  }

  void splitsIntoSections_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("one long line") << QString(13000, u'x') << 6000 << QList<int>{6000, 6000, 1000};
    QTest::newRow("lines of exactly the size") << lines(3, 6000) << 6000 << QList<int>{6000, 6000, 6000};
    // 2 + 1 + 2 = 5 fits a size of 5; the joining line feed counts.
    QTest::newRow("join counts the line feed") << QStringLiteral("ab\ncd\nef") << 5 << QList<int>{5, 2};
    QTest::newRow("leading empty line dropped") << QStringLiteral("abcde\n\nfg") << 5 << QList<int>{5, 2};
    QTest::newRow("inner empty line kept") << QStringLiteral("ab\n\ncd") << 6 << QList<int>{6};
    QTest::newRow("long line flushes current") << QStringLiteral("ab\nxxxxxxx") << 5 << QList<int>{2, 5, 2};
    QTest::newRow("graphemes counted, not units")
        << QStringLiteral("e\u0301e\u0301e\u0301\n\U0001F468\u200D\U0001F469\u200D\U0001F467") << 5 << QList<int>{5};
  }
  void splitsIntoSections() {
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QList<int>, sizes);
    const QStringList sections = chunks(text, size);
    QList<int> got;
    for (const QString& s : sections) got.append(static_cast<int>(Text::characterCount(s)));
    QCOMPARE(got, sizes);
    for (const QString& s : sections) QVERIFY(!s.isEmpty());
  }

  void splitKeepsEveryCharacter() {
    const QString text = QStringLiteral("first line\n") + QString(7000, u'a') + QStringLiteral("\nlast");
    QCOMPARE(chunks(text, 6000).join(QString()).remove(u'\n'), QString(text).remove(u'\n'));
  }

  void instructions_data() {
    QTest::addColumn<SummaryMode>("mode");
    QTest::addColumn<SummaryLength>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("budget");
    QTest::newRow("tldr balanced") << SummaryMode::tldr << SummaryLength::balanced
                                   << QStringLiteral("Write a TL;DR in two sentences. Begin with \"**TL;DR:** \".")
                                   << 110;
    QTest::newRow("tldr brief") << SummaryMode::tldr << SummaryLength::brief
                                << QStringLiteral(
                                       "Write a TL;DR in a single sentence under 25 words. Begin with "
                                       "\"**TL;DR:** \".")
                                << 60;
    QTest::newRow("bullets detailed")
        << SummaryMode::bullets << SummaryLength::detailed
        << QStringLiteral(
               "Summarize the text as exactly 3 key takeaways. Use Markdown bullets starting with \"- \", "
               "each two to three sentences with specific details.")
        << 440;
    QTest::newRow("executive brief") << SummaryMode::executive << SummaryLength::brief
                                     << QStringLiteral(
                                            "Write an executive summary as one short paragraph of 2 "
                                            "sentences. Lead with the most important point and finish "
                                            "with any implication or decision needed.")
                                     << 110;
    QTest::newRow("actions detailed")
        << SummaryMode::actions << SummaryLength::detailed
        << QStringLiteral(
               "Extract the action items and next steps as a Markdown checklist, each line starting with "
               "\"- [ ] \", every item, adding brief context to each. Include the owner and deadline when "
               "the text mentions them. If there are no action items, reply exactly: No action items "
               "found.")
        << 520;
  }
  void instructions() {
    QFETCH(SummaryMode, mode);
    QFETCH(SummaryLength, length);
    QFETCH(QString, text);
    QFETCH(int, budget);
    QCOMPARE(instruction(mode, length).text, text);
    QCOMPARE(instruction(mode, length).maxTokens, budget);
  }

  void modeNames() {
    QCOMPARE(modeName(SummaryMode::bullets), QStringLiteral("3 Bullets"));
    QCOMPARE(modeName(SummaryMode::tldr), QStringLiteral("TL;DR"));
    QCOMPARE(modeFromName(QStringLiteral("Actions")), std::optional(SummaryMode::actions));
    QCOMPARE(modeFromName(QStringLiteral("actions")), std::nullopt);
  }

  void singlePassLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("calls");
    QTest::newRow("7500 characters") << QString(7500, u'x') << 1;
    QTest::newRow("7501 characters") << QString(7501, u'x') << 3;
    QTest::newRow("long only before clean-up") << QString(7000, u'x') + QString(900, u' ') + QStringLiteral("y") << 1;
    QTest::newRow("7500 graphemes of two units")
        << QString(7500, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301")) << 1;
  }
  void singlePassLimit() {
    QFETCH(QString, text);
    QFETCH(int, calls);
    Recorder r;
    r.run(text);
    QCOMPARE(r.calls.size(), calls);
  }

  void singlePassPrompt() {
    Recorder r;
    const QString result = r.run(QStringLiteral("  Hello   world \r\n"));
    QCOMPARE(result, QStringLiteral("note 1"));
    QCOMPARE(r.statuses, QStringList{QStringLiteral("Summarizing…")});
    QCOMPARE(r.calls.size(), 1);
    QCOMPARE(r.calls[0].system, systemMessage);
    QCOMPARE(r.calls[0].user,
             instruction(SummaryMode::tldr, SummaryLength::balanced).text + QStringLiteral("\n\nText:\nHello world"));
    QCOMPARE(r.calls[0].maxTokens, 110);
    QCOMPARE(r.outputs, QStringList{QStringLiteral("note 1")});
  }

  void sampledSections_data() {
    QTest::addColumn<int>("sections");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("2") << 2 << QList<int>{0, 1};
    QTest::newRow("10") << 10 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("11") << 11 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("25") << 25 << QList<int>{0, 2, 5, 7, 10, 12, 15, 17, 20, 22};
  }
  void sampledSections() {
    QFETCH(int, sections);
    QFETCH(QList<int>, kept);
    // Section i is 6000 copies of a letter of its own, so each call shows which one it read.
    QStringList parts;
    for (int i = 0; i < sections; ++i) parts.append(QString(6000, QChar(u'A' + i)));
    Recorder r;
    r.run(parts.join(u'\n'));
    QCOMPARE(r.calls.size(), kept.size() + 1);
    QStringList expectedStatus;
    for (qsizetype k = 0; k < kept.size(); ++k) {
      const Call& call = r.calls[k];
      QCOMPARE(call.user, sectionRequest + QString(6000, QChar(u'A' + kept[k])));
      QCOMPARE(call.maxTokens, 170);
      expectedStatus.append(QStringLiteral("Reading part %1 of %2…").arg(k + 1).arg(kept.size()));
    }
    expectedStatus.append(QStringLiteral("Summarizing…"));
    QCOMPARE(r.statuses, expectedStatus);
    QStringList notes;
    for (qsizetype k = 0; k < kept.size(); ++k) notes.append(QStringLiteral("Section %1: note %1").arg(k + 1));
    QCOMPARE(r.calls.last().user, instruction(SummaryMode::tldr, SummaryLength::balanced).text +
                                      QStringLiteral("\n\nNotes from consecutive sections of one document:\n") +
                                      notes.join(u'\n'));
    // Only the final pass streams.
    QCOMPARE(r.outputs, QStringList{QStringLiteral("note %1").arg(kept.size() + 1)});
  }

  void emptyNoteKeepsItsPlace() {
    Recorder r;
    r.answer = [](int i, const CancelTokenPtr&) { return i == 0 ? QString() : QStringLiteral("n"); };
    r.run(lines(2, 6000));
    QVERIFY(r.calls.last().user.endsWith(QStringLiteral("document:\nSection 1: \nSection 2: n")));
  }

  void cancellation() {
    {  // before the first section: no call, no progress text
      Recorder r;
      auto token = std::make_shared<CancelToken>();
      token->cancel();
      QCOMPARE(r.run(lines(3, 6000), token), QString());
      QVERIFY(r.calls.isEmpty());
      QVERIFY(r.statuses.isEmpty());
    }
    {  // during a section note: caught before the next section
      Recorder r;
      auto token = std::make_shared<CancelToken>();
      r.answer = [](int, const CancelTokenPtr& t) {
        t->cancel();
        return QStringLiteral("partial");
      };
      QCOMPARE(r.run(lines(3, 6000), token), QString());
      QCOMPARE(r.calls.size(), 1);
    }
    {  // during the final call: the shortened answer is returned
      Recorder r;
      auto token = std::make_shared<CancelToken>();
      r.answer = [](int, const CancelTokenPtr& t) {
        t->cancel();
        return QStringLiteral("short");
      };
      QCOMPARE(r.run(QStringLiteral("text"), token), QStringLiteral("short"));
    }
  }

  void engineErrorsPassThrough() {
    Recorder r;
    r.answer = [](int i, const CancelTokenPtr&) -> QString {
      if (i == 1) throw std::runtime_error("boom");
      return QStringLiteral("n");
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.run(lines(3, 6000)));
    QCOMPARE(r.calls.size(), 2);
  }

  // The notes of a long text are made once: another style or length, or the
  // same request again, runs only the final pass; the status still counts the
  // parts. A note never answers another text, model file or a request cut short.
  void sectionNotesAreMadeOnce_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("inFinalPass");
    QTest::newRow("another style") << "style" << 1 << "Section 10: note 10";
    QTest::newRow("the same request again") << "nothing" << 1 << "Section 10: note 10";
    QTest::newRow("one section changed") << "one section" << 2 << "Section 2: fresh 1\nSection 3: note 3";
    QTest::newRow("another text") << "text" << 11 << "Section 1: fresh 1";
    QTest::newRow("the model file replaced") << "model" << 11 << "Section 1: fresh 1";
    QTest::newRow("the cache cleared") << "clear" << 11 << "Section 1: fresh 1";
    // Notes 1 to 3 were made; the fourth, cut short or failed, is made again.
    QTest::newRow("a note was cancelled") << "cancel" << 8 << "Section 3: note 3\nSection 4: fresh 1";
    QTest::newRow("a note failed") << "fail" << 8 << "Section 3: note 3\nSection 4: fresh 1";
  }
  void sectionNotesAreMadeOnce() {
    QFETCH(QString, change);
    QFETCH(int, calls);
    QFETCH(QString, inFinalPass);
    QDir().mkpath(QFileInfo(modelPath()).path());
    auto writeModel = [](const QByteArray& bytes) {
      QFile file(modelPath());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    };
    writeModel("first model");
    NoteCache cache;
    Recorder r;
    r.notes = &cache;
    const QString text = lettered(25);
    auto token = std::make_shared<CancelToken>();
    if (change == u"cancel") {
      r.answer = [](int i, const CancelTokenPtr& t) {
        if (i == 3) t->cancel();
        return QStringLiteral("note %1").arg(i + 1);
      };
    } else if (change == u"fail") {
      r.answer = [](int i, const CancelTokenPtr&) -> QString {
        if (i == 3) throw AppError(QStringLiteral("Model evaluation failed (1)."));
        return QStringLiteral("note %1").arg(i + 1);
      };
    }
    try {
      r.run(text, token);
    } catch (const AppError&) {
    }
    r.answer = [](int i, const CancelTokenPtr&) { return QStringLiteral("fresh %1").arg(i + 1); };
    r.reset();
    QString again = text;
    SummaryMode mode = SummaryMode::tldr;
    if (change == u"style") mode = SummaryMode::actions;
    if (change == u"one section") again[2 * 6001] = u'z';  // in section 2 of the text, the second one kept
    if (change == u"text") again = lettered(25, u'a');
    if (change == u"model") writeModel("another model, same path");
    if (change == u"clear") cache.clear();
    const QString result = r.run(again, std::make_shared<CancelToken>(), mode);
    QCOMPARE(r.calls.size(), calls);
    QCOMPARE(result, QStringLiteral("fresh %1").arg(calls));
    QCOMPARE(r.statuses, readingStatuses(10) << QStringLiteral("Summarizing…"));
    QCOMPARE(cache.size(), 10);
    // The final pass reads each section's note as it is now, kept or made afresh.
    const QString body = r.calls.last().user;
    QVERIFY2(body.contains(inFinalPass), qPrintable(body.right(400)));
    if (calls == 11) QVERIFY(!body.contains(QStringLiteral(": note")));
    QVERIFY(body.startsWith(instruction(mode, SummaryLength::balanced).text));
  }

  // Ten notes at most: those of the text before make way for the next one's.
  void theCacheHoldsTenNotes() {
    NoteCache cache;
    Recorder r;
    r.notes = &cache;
    r.run(lettered(25));
    r.run(lettered(4, u'a'));
    QCOMPARE(cache.size(), NoteCache::capacity);
    r.reset();
    r.run(lettered(4, u'a'));
    QCOMPARE(r.calls.size(), 1);
  }

  void aNoteAnswersOnlyItsOwnRequest_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("found");
    QTest::newRow("the same") << "m"
                              << "s"
                              << "r" << true;
    QTest::newRow("another model") << "m2"
                                   << "s"
                                   << "r" << false;
    QTest::newRow("other engine settings") << "m"
                                           << "s2"
                                           << "r" << false;
    QTest::newRow("another request") << "m"
                                     << "s"
                                     << "r2" << false;
  }
  void aNoteAnswersOnlyItsOwnRequest() {
    QFETCH(QString, model);
    QFETCH(QString, settings);
    QFETCH(QString, request);
    QFETCH(bool, found);
    NoteCache cache;
    cache.store({QStringLiteral("m"), QStringLiteral("s"), QStringLiteral("r")}, QStringLiteral("note"));
    const auto note = cache.find({model, settings, request});
    QCOMPARE(note.has_value(), found);
    if (found) QCOMPARE(*note, QStringLiteral("note"));
    // Notes of another model are gone once that model is asked about.
    QCOMPARE(cache.size(), model == u"m" ? 1 : 0);
  }

  void engineSettingsNameTheSampler() {
    const QString settings = LlamaEngine::settings();
    for (const char* part : {"n_ctx=4096", "top_k=40", "top_p=0.9", "temp=0.3", "seed=1234"})
      QVERIFY2(settings.contains(QLatin1String(part)), qPrintable(settings));
  }

  // The prompt's progress from the engine's batches, as the status.
  void promptProgressIsTheStatus_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("statuses");
    const QString part = QStringLiteral("Reading part 1 of 2…");
    QTest::newRow("one pass") << QStringLiteral("short text")
                              << QStringList{QStringLiteral("Summarizing…"), QStringLiteral("Reading the text… 34 %"),
                                             QStringLiteral("Reading the text… 68 %"), QStringLiteral("Summarizing…")};
    QStringList two;
    for (int k = 1; k <= 2; ++k) {
      const QString p = QStringLiteral("Reading part %1 of 2…").arg(k);
      two << p << p + QStringLiteral(" 34 %") << p + QStringLiteral(" 68 %") << p;
    }
    two << QStringLiteral("Summarizing…") << QStringLiteral("Reading the notes… 34 %")
        << QStringLiteral("Reading the notes… 68 %") << QStringLiteral("Summarizing…");
    QTest::newRow("two passes") << lettered(2) << two;
  }
  void promptProgressIsTheStatus() {
    QFETCH(QString, text);
    QFETCH(QStringList, statuses);
    Recorder r;
    r.promptSteps = {{512, 1500}, {1024, 1500}, {1500, 1500}};
    r.run(text);
    QCOMPARE(r.statuses, statuses);
    // A prompt of one batch says nothing more than the stage.
    Recorder one;
    one.promptSteps = {{300, 300}};
    one.run(QStringLiteral("short text"));
    QCOMPARE(one.statuses, QStringList{QStringLiteral("Summarizing…")});
  }

  void coverageOfLongTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("short") << QStringLiteral("short") << QString();
    QTest::newRow("ten parts, all read") << lettered(10) << QString();
    QTest::newRow("eleven parts") << lettered(11) << QStringLiteral("The summary covers 10 sampled parts of 11.");
    QTest::newRow("25 parts") << lettered(25) << QStringLiteral("The summary covers 10 sampled parts of 25.");
  }
  void coverageOfLongTexts() {
    QFETCH(QString, text);
    QFETCH(QString, said);
    const auto covered = coverage(normalize(text));
    QCOMPARE(covered ? coverageText(*covered) : QString(), said);
  }

  void hugeTextsStayLinear() {
    // 50 MB of text with long space and line-feed runs: clean-up and splitting
    // finish in one linear pass each (quadratic work would not finish at all).
    QString text;
    text.reserve(50'000'000);
    const QString block = QStringLiteral("word   word\n\n\n\n") + QString(100, u' ') + QStringLiteral("\u00A0x\r\n");
    while (text.size() < 50'000'000) text += block;
    const QString cleaned = normalize(text);
    QVERIFY(!cleaned.contains(QStringLiteral("  ")));
    QVERIFY(!cleaned.contains(QStringLiteral("\n\n\n")));
    const QStringList sections = chunks(cleaned, 6000);
    QVERIFY(sections.size() >= cleaned.size() / 6000);
  }
};

QTEST_GUILESS_MAIN(TestPipeline)
#include "test_pipeline.moc"
