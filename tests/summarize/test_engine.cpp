// The llama.cpp engine on scripted test models: exact answers, streaming,
// split characters, budgets, cancellation, the prompt fit, the lock, failures.
#include <sched.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <thread>

#include "BuildTree.h"
#include "Processors.h"
#include "core/AppError.h"
#include "core/CancelToken.h"
#include "summarize/Brevio.h"
#include "summarize/LlamaEngine.h"

namespace {
QString model(const char* name) { return BuildTree::testModel(QStringLiteral("%1.gguf").arg(QLatin1String(name))); }
QString answer(const char* name) {
  QFile file(BuildTree::testModel(QStringLiteral("%1.txt").arg(QLatin1String(name))));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing answer file");
  return QString::fromUtf8(file.readAll());
}
CancelTokenPtr fresh() { return std::make_shared<CancelToken>(); }
// About 3,000 tokens of prose.
QString longMessage() {
  QString user;
  for (int i = 0; user.size() < 14000; ++i)
    user += QStringLiteral("Sentence number %1 about the quarterly plan. ").arg(i);
  return user;
}

struct Run {
  QString result;
  QStringList updates;
};
Run generate(LlamaEngine& engine, const char* name, int maxTokens, const CancelTokenPtr& token = fresh(),
             const QString& user = QStringLiteral("Summarize this.")) {
  Run run;
  run.result = engine.generate(model(name), Brevio::systemMessage, user, maxTokens, token,
                               [&run](const QString& s) { run.updates.append(s); });
  return run;
}
}  // namespace

class TestEngine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    // Tiny models gain nothing from many threads, and tests run side by side:
    // two processors keep the engine's spinning threads from starving each other.
    QVERIFY(limitProcessors(2));
  }

  void answersTheScriptExactly() {
    LlamaEngine engine;
    const Run run = generate(engine, "answer", 200);
    QCOMPARE(run.result, answer("answer"));
    QCOMPARE(run.updates.last(), answer("answer"));
    // Identical inputs give identical answers: memory cleared, sampler seeded anew.
    QCOMPARE(generate(engine, "answer", 200).updates, run.updates);
  }

  void splitCharacterArrivesOnceAndWhole() {
    LlamaEngine engine;
    const Run run = generate(engine, "answer", 200);
    const qsizetype at = answer("answer").indexOf(u'é');
    int withCharacter = 0;
    for (qsizetype i = 0; i < run.updates.size(); ++i) {
      const QString& u = run.updates[i];
      QVERIFY2(!u.contains(QChar::ReplacementCharacter), qPrintable(u));
      if (i > 0) QVERIFY(u.startsWith(run.updates[i - 1]) && u.size() > run.updates[i - 1].size());
      if (u.size() == at + 1) ++withCharacter;
    }
    // The update just before the character ends with "caf"; the next one adds "é" whole.
    const auto before = std::find_if(run.updates.begin(), run.updates.end(),
                                     [&](const QString& u) { return u.endsWith(QStringLiteral("caf")); });
    QVERIFY(before != run.updates.end());
    QCOMPARE(*(before + 1), answer("answer").left(at + 1));
    QCOMPARE(withCharacter, 1);
  }

  void strayByteNeverReachesTheText() {
    LlamaEngine engine;
    const Run run = generate(engine, "stray-byte", 50);
    QCOMPARE(run.result, answer("stray-byte"));
    for (const QString& u : run.updates) QVERIFY(!u.contains(QChar::ReplacementCharacter));
    QCOMPARE(run.updates.last(), answer("stray-byte"));
  }

  void budgetsAndEnds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxTokens");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("updates");
    QTest::newRow("budget 0") << "answer" << 0 << QString() << 0;
    QTest::newRow("end token first") << "eog-first" << 100 << QString() << 0;
    QTest::newRow("endless stops at 5") << "endless" << 5 << QStringLiteral("red green red green red") << 5;
    QTest::newRow("last budgeted token kept") << "answer" << 1 << QStringLiteral("Local") << 1;
  }
  void budgetsAndEnds() {
    QFETCH(QString, name);
    QFETCH(int, maxTokens);
    QFETCH(QString, expected);
    QFETCH(int, updates);
    LlamaEngine engine;
    const Run run = generate(engine, name.toUtf8().constData(), maxTokens);
    QCOMPARE(run.result, expected);
    QCOMPARE(run.updates.size(), updates);
  }

  void untrimmedUpdatesTrimmedResult() {
    LlamaEngine engine;
    const Run run = generate(engine, "endless", 2);
    QCOMPARE(run.updates.first(), QStringLiteral(" red"));
    QCOMPARE(run.result, QStringLiteral("red green"));
  }

  void cancelledTokenStopsBeforeTheFirstSample() {
    LlamaEngine engine;
    auto token = fresh();
    token->cancel();
    const Run run = generate(engine, "endless", 50, token);
    QCOMPARE(run.result, QString());
    QVERIFY(run.updates.isEmpty());
  }

  void cancelDuringGenerationReturnsTheTextSoFar() {
    LlamaEngine engine;
    auto token = fresh();
    QStringList updates;
    const QString result = engine.generate(model("endless"), Brevio::systemMessage, QStringLiteral("x"), 1000, token,
                                           [&](const QString& s) {
                                             updates.append(s);
                                             if (updates.size() == 3) token->cancel();
                                           });
    QCOMPARE(updates.size(), 3);
    QCOMPARE(result, QStringLiteral("red green red"));
  }

  // A long prompt on the slow model takes seconds; a cancel during it ends the
  // evaluation part-way, with nothing and no error, and the next request gets
  // the whole scripted answer.
  void cancelDuringThePromptStopsItAndTheEngineStaysUsable() {
    LlamaEngine engine;
    QCOMPARE(generate(engine, "slow", 200).result, answer("answer"));  // loaded
    QVERIFY(!engine.lastStats().promptAborted);
    auto token = fresh();
    Run run;
    std::thread worker([&] { run = generate(engine, "slow", 200, token, longMessage()); });
    QTest::qWait(300);  // inside the evaluation
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    token->cancel();
    worker.join();
    qInfo("returned %lld ms after the cancel", sinceCancel.elapsed());
    QVERIFY(engine.lastStats().promptTokens > 2500);
    QVERIFY(engine.lastStats().promptAborted);
    QCOMPARE(run.result, QString());
    QVERIFY(run.updates.isEmpty());
    const Run next = generate(engine, "slow", 200);
    QCOMPARE(next.result, answer("answer"));
  }

  void shutDownAbortsARunningPrompt() {
    LlamaEngine engine;
    QVERIFY(engine.fittedPromptTokens(model("slow"), Brevio::systemMessage, QStringLiteral("x"), 0) > 0);  // loaded
    Run run;
    std::thread worker([&] { run = generate(engine, "slow", 200, fresh(), longMessage()); });
    QTest::qWait(300);
    engine.shutDown();  // no token cancelled: the end of the process alone ends it
    worker.join();
    QCOMPARE(run.result, QString());
    QVERIFY(engine.lastStats().promptAborted);
  }

  // Model and context are freed once no request has come for the keep-alive
  // time, never during a generation, and the next request loads them again.
  void keepAliveFreesTheIdleModelAndTheNextRequestLoadsIt() {
    LlamaEngine engine;
    engine.setKeepAlive(std::chrono::milliseconds(400));
    QVERIFY(!engine.isLoaded());
    // A generation longer than the keep-alive keeps its model throughout.
    std::atomic<int> pieces{0};
    auto token = fresh();
    QElapsedTimer running;  // from the first piece: a load may take long on a busy machine
    engine.generate(model("endless"), Brevio::systemMessage, QStringLiteral("x"), 100000, token, [&](const QString&) {
      if (!running.isValid())
        running.start();
      else if (running.elapsed() > 800)
        token->cancel();
      ++pieces;
    });
    QVERIFY(pieces > 1);
    QVERIFY(engine.isLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isLoaded(), 5000);
    QCOMPARE(generate(engine, "answer", 200).result, answer("answer"));
    QVERIFY(engine.isLoaded());
    // Each request starts the time anew.
    for (int i = 0; i < 3; ++i) {
      QTest::qWait(200);
      QVERIFY(engine.isLoaded());
      QCOMPARE(generate(engine, "answer", 200).result, answer("answer"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isLoaded(), 5000);
  }

  // preload() returns at once and loads on the engine's thread; the request
  // that follows finds the model ready instead of loading it itself.
  void preloadLoadsAheadOfTheRequest() {
    LlamaEngine engine;
    QElapsedTimer call;
    call.start();
    engine.preload(model("slow"));
    const qint64 callMs = call.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(engine.isLoaded(), 10000);
    QVERIFY2(callMs < 50, qPrintable(QStringLiteral("preload() took %1 ms").arg(callMs)));
    const Run run = generate(engine, "slow", 200);
    QCOMPARE(run.result, answer("answer"));
    QVERIFY(engine.lastStats().loadSeconds < 0.05);
    // Without a preload the request pays the load itself.
    LlamaEngine cold;
    QCOMPARE(generate(cold, "slow", 200).result, answer("answer"));
    QVERIFY(cold.lastStats().loadSeconds > engine.lastStats().loadSeconds);
    // A preload while a request is generating neither waits for it nor changes anything.
    LlamaEngine busy;
    auto token = fresh();
    std::thread worker([&] { generate(busy, "slow", 200, token, longMessage()); });
    QTest::qWait(300);
    call.restart();
    busy.preload(model("slow"));
    QVERIFY2(call.elapsed() < 50, qPrintable(QStringLiteral("preload() waited %1 ms").arg(call.elapsed())));
    token->cancel();
    worker.join();
    QCOMPARE(generate(busy, "slow", 200).result, answer("answer"));
    QVERIFY(busy.lastStats().loadSeconds < 0.05);
  }

  // The application preloads on the engine's thread while the main thread
  // builds the window, which reads the environment. llama.cpp's first
  // initialisation writes it, so that happens once, up front, and a load on
  // another thread afterwards leaves every entry where it was.
  // (Run alone, in a fresh process: test_engine_environment.)
  void aLoadOnAnotherThreadLeavesTheEnvironmentAlone() {
    LlamaEngine::initializeBackend();
    auto snapshot = [] {
      QList<QByteArray> entries;
      for (char** e = environ; *e; ++e) entries.append(QByteArray(*e));
      return std::make_pair(environ, entries);
    };
    const auto before = snapshot();
    LlamaEngine engine;
    engine.preload(model("answer"));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isLoaded(), 10000);
    const auto after = snapshot();
    QCOMPARE(after.second, before.second);
    QVERIFY(after.first == before.first);
  }

  void promptFitsTheBudget() {
    LlamaEngine engine;
    QString user;
    for (int i = 0; user.size() < 40000; ++i)
      user += QStringLiteral("Sentence number %1 about the quarterly plan. ").arg(i);
    // 4096 - 520 - 16
    QVERIFY(engine.fittedPromptTokens(model("answer"), Brevio::systemMessage, user, 520) <= 3560);
    QVERIFY(engine.fittedPromptTokens(model("answer"), Brevio::systemMessage, user, 520) > 3000);
    // It still answers from the fitted prompt.
    QCOMPARE(generate(engine, "answer", 520, fresh(), user).result, answer("answer"));
  }

  void shortMessagesAreNeverShrunk() {
    LlamaEngine engine;
    // Rare characters cost several tokens each, so 200 of them exceed a small budget.
    const QString rare = QString(200, QChar(0x4DC0));
    const int full = engine.fittedPromptTokens(model("answer"), Brevio::systemMessage, rare, 0);
    const int budget = full - 50;
    const int maxTokens = 4096 - 16 - budget;
    QCOMPARE(engine.fittedPromptTokens(model("answer"), Brevio::systemMessage, rare, maxTokens), full);
    // One more character and the message is cut to fit.
    const QString longer = rare + QChar(0x4DC0);
    QVERIFY(engine.fittedPromptTokens(model("answer"), Brevio::systemMessage, longer, maxTokens) <= budget);
  }

  void badModelFilesFailAndTheEngineStaysUsable_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("not GGUF") << QByteArray("this is not a model\n").repeated(100) << true;
    QFile real(model("answer"));
    real.open(QIODevice::ReadOnly);
    QTest::newRow("truncated") << real.read(4 * 1024 * 1024) << true;
  }
  void badModelFilesFailAndTheEngineStaysUsable() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.gguf"));
    if (exists) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(contents);
    }
    LlamaEngine engine;
    for (int attempt = 0; attempt < 2; ++attempt) {  // every call tries to load again
      try {
        engine.generate(path, Brevio::systemMessage, QStringLiteral("x"), 10, fresh(), [](const QString&) {});
        QFAIL("a bad model file loaded");
      } catch (const AppError& error) {
        QCOMPARE(error.message, QStringLiteral("Could not load the language model."));
      }
    }
    QCOMPARE(generate(engine, "answer", 100).result, answer("answer"));
  }

  // The chat prompt comes from the model's own template; where the file has
  // none, ChatML. Qwen2's and Qwen2.5's templates give exactly the ChatML bytes.
  void theChatPromptFollowsTheModelsTemplate_data() {
    const QString system = Brevio::systemMessage;
    const QString user = QStringLiteral("  Text:\nsome words  ");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray chatML = LlamaEngine::chatPrompt(system, user).toUtf8();
    QCOMPARE(chatML, "<|im_start|>system\n" + system.toUtf8() + "<|im_end|>\n<|im_start|>user\n" + user.toUtf8() +
                         "<|im_end|>\n<|im_start|>assistant\n");
    QTest::newRow("Qwen2's template") << "answer" << chatML;
    QTest::newRow("Qwen2.5's template") << "answer-qwen2.5" << chatML;
    QTest::newRow("no template: ChatML") << "answer-no-template" << chatML;
    QTest::newRow("Llama 3's template")
        << "answer-llama3"
        << "<|start_header_id|>system<|end_header_id|>\n\n" + system.toUtf8() +
               "<|eot_id|><|start_header_id|>user<|end_header_id|>\n\nText:\nsome words<|eot_id|>"
               "<|start_header_id|>assistant<|end_header_id|>\n\n";
  }
  void theChatPromptFollowsTheModelsTemplate() {
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    LlamaEngine engine;
    const QString user = QStringLiteral("  Text:\nsome words  ");
    QCOMPARE(engine.promptText(model(name.toUtf8().constData()), Brevio::systemMessage, user).toUtf8(), expected);
    // A ChatML prompt ends where the scripted answer starts.
    if (expected.endsWith("<|im_start|>assistant\n"))
      QCOMPARE(generate(engine, name.toUtf8().constData(), 200).result, answer("answer"));
  }

  // A piece longer than the usual buffer arrives whole.
  void aLongPieceArrivesWhole() {
    LlamaEngine engine;
    const Run run = generate(engine, "long-piece", 50);
    QVERIFY(answer("long-piece").size() > 300);
    QCOMPARE(run.result, answer("long-piece"));
    QCOMPARE(run.updates.last(), answer("long-piece"));
  }

  // A generation that outgrows the context fails in llama_decode: that is the
  // engine's error, never a shorter answer passed off as the whole one. A
  // message of 200 characters is never shortened, and letters with many
  // combining marks make it cost nearly the whole context.
  void aFailedEvaluationWhileGeneratingIsAnError() {
    LlamaEngine engine;
    auto message = [](int marks) {
      QString m;
      for (int c = 0; c < 200; ++c) {
        m += u'a';
        for (int j = 0; j < marks / 200 + (c < marks % 200 ? 1 : 0); ++j) m += QChar(0x300 + (c * 7 + j) % 0x70);
      }
      return m;
    };
    auto tokens = [&](int marks) {
      return engine.fittedPromptTokens(model("endless"), Brevio::systemMessage, message(marks), 100);
    };
    // Up in small steps to a prompt just short of the engine's cap (which leaves 16 tokens free).
    int marks = 0;
    while (marks < 6000 && tokens(marks) < LlamaEngine::contextLength - 56) marks += 10;
    const int prompt = tokens(marks);
    QVERIFY2(prompt >= LlamaEngine::contextLength - 56 && prompt <= LlamaEngine::contextLength - 16,
             qPrintable(QString::number(prompt)));
    int updates = 0;
    try {
      engine.generate(model("endless"), Brevio::systemMessage, message(marks), 100, fresh(),
                      [&](const QString&) { ++updates; });
      QFAIL("a failed evaluation returned an answer");
    } catch (const AppError& error) {
      QVERIFY2(error.message.startsWith(QStringLiteral("Model evaluation failed (")), qPrintable(error.message));
    }
    QVERIFY(updates > 0 && updates < 100);
    QCOMPARE(generate(engine, "answer", 200).result, answer("answer"));  // still usable
  }

  // The prompt is evaluated one batch at a time, each reported with the share
  // done; the answer is the same as from one evaluation.
  void thePromptReportsItsProgressByBatch() {
    LlamaEngine engine;
    QList<std::pair<int, int>> steps;
    const QString result = engine.generate(
        model("answer"), Brevio::systemMessage, longMessage(), 200, fresh(), [](const QString&) {},
        [&](int done, int total) {
          steps.append({done, total});
        });
    QCOMPARE(result, answer("answer"));
    const int total = engine.lastStats().promptTokens;
    QVERIFY(total > 2500);
    QCOMPARE(steps.size(), (total + 511) / 512);
    for (qsizetype i = 0; i < steps.size(); ++i) {
      QCOMPARE(steps[i].second, total);
      QCOMPARE(steps[i].first, std::min<int>(512 * static_cast<int>(i + 1), total));
    }
  }

  void generationsNeverOverlap() {
    LlamaEngine engine;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto worker = [&] {
      for (int i = 0; i < 2; ++i)
        engine.generate(model("endless"), Brevio::systemMessage, QStringLiteral("x"), 6, fresh(), [&](const QString&) {
          if (inside.fetch_add(1) != 0) overlapped = true;
          std::this_thread::yield();
          inside.fetch_sub(1);
        });
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    QVERIFY(!overlapped);
  }

  void threadCountFollowsTheProcessorsWeMayUse() {
    QCOMPARE(LlamaEngine::threadCount(), 2);  // two allowed (initTestCase): never fewer than 2
    QProcess nproc;
    nproc.start(QStringLiteral("nproc"), {QStringLiteral("--all")});
    QVERIFY(nproc.waitForFinished());
    const int all = nproc.readAllStandardOutput().trimmed().toInt();
    cpu_set_t set, saved;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < all; ++cpu) CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) QSKIP("cannot widen the processor set here");
    QCOMPARE(LlamaEngine::threadCount(), std::max(2, all - 2));
    sched_setaffinity(0, sizeof saved, &saved);
  }

  void cliStreamsTheAnswer() {
    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")),
              {QStringLiteral("summarize"), QStringLiteral("--style"), QStringLiteral("tldr"),
               QStringLiteral("--model"), model("answer")});
    QVERIFY(cli.waitForStarted());
    cli.write("Some text\r\n\r\n\r\nto summarize.");
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), answer("answer") + u'\n');
    const QString progress = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(progress.contains(QStringLiteral("Summarizing…")), qPrintable(progress));
  }

  // brevio-cli's standard error says how far the model has read, and how much
  // of a long text the summary covers.
  void cliReportsTheProgress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("said");
    QString prose;
    for (int i = 0; prose.size() < 7000; ++i) prose += QStringLiteral("Sentence number %1 about the plan. ").arg(i);
    QTest::newRow("one pass") << prose
                              << QStringList{QStringLiteral("Summarizing…"), QStringLiteral("Reading the text… ")};
    QStringList parts;
    for (int i = 0; i < 25; ++i) parts.append(prose.left(5990));
    QTest::newRow("25 parts") << parts.join(u'\n')
                              << QStringList{QStringLiteral("The summary covers 10 sampled parts of 25."),
                                             QStringLiteral("Reading part 10 of 10… ")};
  }
  void cliReportsTheProgress() {
    QFETCH(QString, text);
    QFETCH(QStringList, said);
    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")),
              {QStringLiteral("summarize"), QStringLiteral("--model"), model("answer")});
    QVERIFY(cli.waitForStarted());
    cli.write(text.toUtf8());
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), answer("answer") + u'\n');
    const QString progress = QString::fromUtf8(cli.readAllStandardError());
    for (const QString& line : said) QVERIFY2(progress.contains(line), qPrintable(progress));
    QVERIFY2(progress.contains(QRegularExpression(QStringLiteral("… [1-9][0-9]? %\n"))), qPrintable(progress));
  }

  void cliReportsAMissingModelWithItsPlace() {
    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")), {QStringLiteral("summarize"), QStringLiteral("-")});
    QVERIFY(cli.waitForStarted());
    cli.write("text");
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY(cli.readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromUtf8(cli.readAllStandardError())
                .contains(QStringLiteral("/Brevio/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf")));
  }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
