// The state object's summary actions: checks, the request's life, token
// checks on every write a job schedules, stop, errors and the toast timers.
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "BuildTree.h"
#include "Processors.h"
#include "TestApp.h"
#include "core/AppError.h"
#include "core/Text.h"
#include "model/ModelManager.h"
#include "state/AppState.h"
#include "summarize/LlamaEngine.h"

using Brevio::SummaryLength;

namespace {
QString answer(const char* name) {
  QFile file(BuildTree::testModel(QStringLiteral("%1.txt").arg(QLatin1String(name))));
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

// A gate that a scripted generation waits at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard g(m);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock g(m);
    cv.wait(g, [this] { return open; });
  }
};

// Waits (while the main loop runs) until the token is cancelled.
void waitForCancel(const CancelTokenPtr& token) {
  while (!token->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void settle() { QTest::qWait(150); }
}  // namespace

class TestAppState : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(limitProcessors(2));
    // The shared model manager decides readiness once, from the file's existence.
    QVERIFY(QFile::copy(BuildTree::testModel(QStringLiteral("answer.gguf")), ModelManager::modelPath()));
    // The graph's model manager was made before the file was there, as at a first start.
    QCOMPARE(ModelManager(ModelManager::defaultURL()).kind(), ModelManager::Kind::ready);
    theApp->models.setState(ModelManager::State::ready());
  }
  // The graph's state lives to the process's end, as in the application, which joins
  // every job at Quit.
  void cleanupTestCase() { theApp->jobs.shutDown(); }

  void summarizesWithTheRealEngine() {
    AppState& state = theApp->state;
    QSignalSpy outputs(&state, &AppState::outputChanged);
    state.setSource(QStringLiteral("a\r\n\r\n\r\n\r\nb"), QStringLiteral("Clipboard"));
    QCOMPARE(state.sourceText(), QStringLiteral("a\n\nb"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("Clipboard"));
    QVERIFY(state.isWorking());
    QCOMPARE(state.status(), QStringLiteral("Loading model…"));
    QVERIFY(state.hasError() == false);
    // Generous: under ThreadSanitizer every token of the model costs far more.
    QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking(), 300000);
    QCOMPARE(state.output(), answer("answer"));
    QCOMPARE(state.status(), QString());
    QVERIFY(outputs.count() > 5);  // streamed piece by piece
  }

  // An error belongs to the text and tab it was about; other changes keep it.
  void errorClearsWithAnotherSourceOrTab_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("kept");
    QTest::newRow("new source text") << 0 << false;
    QTest::newRow("same source text") << 1 << true;
    QTest::newRow("other tab") << 2 << false;
    QTest::newRow("same tab") << 3 << true;
    QTest::newRow("label") << 4 << true;
    QTest::newRow("style") << 5 << true;
  }
  void errorClearsWithAnotherSourceOrTab() {
    QFETCH(int, change);
    QFETCH(bool, kept);
    TestState state(*theApp);
    state.setSourceText(QStringLiteral("text"));
    state.setErrorMessage(QStringLiteral("Failed."));
    switch (change) {
      case 0:
        state.setSourceText(QStringLiteral("other text"));
        break;
      case 1:
        state.setSourceText(QStringLiteral("text"));
        break;
      case 2:
        state.setTab(AppState::Tab::web);
        break;
      case 3:
        state.setTab(AppState::Tab::clipboard);
        break;
      case 4:
        state.setSourceLabel(QStringLiteral("Clipboard"));
        break;
      case 5:
        state.setMode(Brevio::SummaryMode::tldr);
        break;
    }
    QCOMPARE(state.errorMessage(), kept ? QStringLiteral("Failed.") : QString());
  }

  // A source read starts the model's load on the engine's thread, so the
  // load runs while the source is read; the summary then finds it loaded.
  // Idle, the model is freed after the keep-alive.
  void theModelLoadsWhileTheSourceIsRead() {
    LlamaEngine& engine = theApp->engine;
    engine.setKeepAlive(std::chrono::milliseconds(300));
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isLoaded(), 10000);
    AppState& state = theApp->state;
    std::atomic<bool> loadedDuringTheRead{false};
    state.readSource(QStringLiteral("Reading…"), QStringLiteral("Document"), [&](const CancelTokenPtr&) {
      QElapsedTimer waited;
      waited.start();
      while (!engine.isLoaded() && waited.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      loadedDuringTheRead = engine.isLoaded();
      return QStringLiteral("The text that was read.");
    });
    QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking() && state.sourceLabel() == u"Document", 300000);
    QVERIFY(loadedDuringTheRead);
    QCOMPARE(state.output(), answer("answer"));
    QVERIFY2(engine.lastStats().loadSeconds < 0.05, qPrintable(QString::number(engine.lastStats().loadSeconds)));
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isLoaded(), 10000);
    engine.setKeepAlive(LlamaEngine::defaultKeepAlive);
  }

  void refusals_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("message");
    QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t \r\n") << int(ModelManager::Kind::ready)
                                            << QStringLiteral("Nothing to summarize yet.");
    QTest::newRow("idle") << QStringLiteral("text") << int(ModelManager::Kind::idle)
                          << QStringLiteral("The language model is still downloading.");
    QTest::newRow("downloading") << QStringLiteral("text") << int(ModelManager::Kind::downloading)
                                 << QStringLiteral("The language model is still downloading.");
    QTest::newRow("failed") << QStringLiteral("text") << int(ModelManager::Kind::failed)
                            << QStringLiteral("The language model is still downloading.");
  }
  void refusals() {
    QFETCH(QString, source);
    QFETCH(int, model);
    QFETCH(QString, message);
    ModelManager::State states[] = {ModelManager::State::downloading(0.3), ModelManager::State::failed("x"),
                                    ModelManager::State::idle(), ModelManager::State::ready()};
    theApp->models.setState(states[model]);
    TestState state(*theApp);
    state.setSourceText(source);
    state.setOutput(QStringLiteral("earlier"));
    state.setStatus(QStringLiteral("busy"));
    state.summarize();
    theApp->models.setState(ModelManager::State::ready());
    QCOMPARE(state.errorMessage(), message);
    QCOMPARE(state.output(), QStringLiteral("earlier"));
    QCOMPARE(state.status(), QStringLiteral("busy"));
    QVERIFY(!state.isWorking());
    QVERIFY(!state.token());
  }

  void sourceHandedOverBeforeTheModelIsReadyEndsTheBusyState() {
    theApp->models.setState(ModelManager::State::downloading(0.5));
    TestState state(*theApp);
    state.beginSourceAction(QStringLiteral("Fetching page…"));
    state.setSource(QStringLiteral("Page text"), QStringLiteral("example.org"));
    theApp->models.setState(ModelManager::State::ready());
    QCOMPARE(state.errorMessage(), QStringLiteral("The language model is still downloading."));
    QCOMPARE(state.sourceText(), QStringLiteral("Page text"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("example.org"));
    QVERIFY(!state.isWorking());
    QCOMPARE(state.status(), QString());
  }

  void supersededRequestNeverReachesTheFields() {
    TestState state(*theApp);
    Gate gate;
    std::atomic<int> call{0};
    std::atomic<bool> firstSawCancel{false};
    state.setGenerate([&](const QString&, const QString&, const QString&, int, const CancelTokenPtr& token,
                          const Brevio::Update& onUpdate) -> QString {
      if (++call == 1) {
        gate.wait();
        firstSawCancel = token->isCancelled();
        onUpdate(QStringLiteral("old piece"));
        throw AppError(QStringLiteral("old failure"));
      }
      onUpdate(QStringLiteral("new"));
      return QStringLiteral("new");
    });
    state.setSourceText(QStringLiteral("first"));
    state.summarize();
    const CancelTokenPtr first = state.token();
    QTRY_COMPARE(call.load(), 1);
    state.setOutput(QStringLiteral("stale"));
    state.summarize();
    QVERIFY(first->isCancelled());
    QCOMPARE(state.output(), QString());  // cleared as the second request starts
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(state.output(), QStringLiteral("new"));
    gate.release();
    settle();
    QVERIFY(firstSawCancel);
    QCOMPARE(state.output(), QStringLiteral("new"));
    QVERIFY(!state.hasError());
    QCOMPARE(state.status(), QString());
  }

  void stopKeepsThePartialAnswer() {
    TestState state(*theApp);
    state.setGenerate([&](const QString&, const QString&, const QString&, int, const CancelTokenPtr& token,
                          const Brevio::Update& onUpdate) -> QString {
      onUpdate(QStringLiteral("partial"));
      waitForCancel(token);
      onUpdate(QStringLiteral("partial and more"));
      throw AppError(QStringLiteral("Model evaluation failed (1)."));
    });
    state.setSourceText(QStringLiteral("text"));
    state.summarize();
    QTRY_COMPARE(state.output(), QStringLiteral("partial"));
    QVERIFY(!state.outputShortened());
    state.stop();
    QVERIFY(!state.isWorking());
    QCOMPARE(state.status(), QString());
    settle();
    QCOMPARE(state.output(), QStringLiteral("partial"));
    QVERIFY(!state.hasError());  // the error thrown after stop is not shown
    // Cut short, and marked so; the word for a stop with nothing to show is not needed.
    QVERIFY(state.outputShortened());
    QCOMPARE(state.notice(), QString());
  }

  // Each tab holds its own source: another tab's text is never what Summarize runs,
  // and a read ending after the user moved on waits in the tab it was read for.
  void summarizeBelongsToTheShownTab() {
    TestState state(*theApp);
    std::atomic<int> calls{0};
    state.setGenerate(
        [&](const QString&, const QString&, const QString&, int, const CancelTokenPtr&, const Brevio::Update&) {
          ++calls;
          return QStringLiteral("summary");
        });
    state.setSourceText(QStringLiteral("Clipboard words"));
    state.setSourceLabel(QStringLiteral("Clipboard"));
    state.setTab(AppState::Tab::document);
    QCOMPARE(state.sourceText(), QString());
    QCOMPARE(state.sourceLabel(), QString());
    QVERIFY(!state.summarize());
    QCOMPARE(state.errorMessage(), QStringLiteral("Nothing to summarize yet."));
    state.setTab(AppState::Tab::clipboard);
    QCOMPARE(state.sourceText(), QStringLiteral("Clipboard words"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("Clipboard"));

    // A read on the Document tab that ends while the Clipboard tab is shown.
    state.setTab(AppState::Tab::document);
    Gate gate;
    state.readSource(QStringLiteral("Reading report.txt…"), QStringLiteral("report.txt"),
                     [&gate](const CancelTokenPtr&) {
                       gate.wait();
                       return QStringLiteral("Report words");
                     });
    state.setTab(AppState::Tab::clipboard);
    gate.release();
    QTRY_VERIFY(!state.isWorking());
    settle();
    QCOMPARE(state.sourceText(), QStringLiteral("Clipboard words"));
    QCOMPARE(calls.load(), 0);
    state.setTab(AppState::Tab::document);
    QCOMPARE(state.sourceText(), QStringLiteral("Report words"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("report.txt"));
    QVERIFY(state.summarize());
    QTRY_COMPARE(state.output(), QStringLiteral("summary"));
  }

  // Stop before any of the summary came (the model still reading), or during a source
  // read: "Stopped.", not a silent blank; the next request takes the word away.
  void stopBeforeAnyOutputSaysStopped() {
    TestState state(*theApp);
    std::atomic<bool> entered{false};
    state.setGenerate([&](const QString&, const QString&, const QString&, int, const CancelTokenPtr& token,
                          const Brevio::Update&) -> QString {
      entered = true;
      waitForCancel(token);
      return QString();
    });
    state.setSourceText(QStringLiteral("text"));
    QVERIFY(state.summarize());
    QTRY_VERIFY(entered);
    state.stop();
    QCOMPARE(state.notice(), QStringLiteral("Stopped."));
    QVERIFY(!state.outputShortened());
    QVERIFY(!state.hasError());
    settle();
    QCOMPARE(state.notice(), QStringLiteral("Stopped."));
    QVERIFY(!state.isWorking());

    state.setGenerate([](const QString&, const QString&, const QString&, int, const CancelTokenPtr&,
                         const Brevio::Update&) { return QStringLiteral("done"); });
    QVERIFY(state.summarize());
    QCOMPARE(state.notice(), QString());
    QTRY_COMPARE(state.output(), QStringLiteral("done"));
    QVERIFY(!state.outputShortened());

    state.readSource(QStringLiteral("Reading…"), QStringLiteral("Slow"), [](const CancelTokenPtr& token) {
      while (!token->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return QString();
    });
    state.stop();
    QCOMPARE(state.notice(), QStringLiteral("Stopped."));
    QCOMPARE(state.output(), QStringLiteral("done"));  // what was there stays
  }

  // The real engine on the slow model: Stop during the prompt ends its
  // evaluation part-way and the request's worker with it, and the next
  // request gets the whole answer.
  void stopDuringThePromptEndsTheWorkerAndTheNextRequestAnswers() {
#if defined(__SANITIZE_THREAD__)
    QSKIP("a prompt of seconds takes minutes under ThreadSanitizer; test_engine_concurrency covers the threads");
#endif
    LlamaEngine engine;
    const QString slow = BuildTree::testModel(QStringLiteral("slow.gguf"));
    TestState state(*theApp);
    state.setGenerate([&](const QString&, const QString& system, const QString& user, int maxTokens,
                          const CancelTokenPtr& token, const Brevio::Update& onUpdate) {
      return engine.generate(slow, system, user, maxTokens, token, onUpdate);
    });
    state.setSourceText(QStringLiteral("Short."));
    QVERIFY(state.summarize());
    QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking(), 60000);  // the model is loaded now
    QCOMPARE(state.output(), answer("slow"));

    QString text;
    while (text.size() < 7000) text += QStringLiteral("The launch moves to May and Dana reviews the budget. ");
    state.setSourceText(text);
    QVERIFY(state.summarize());
    QTRY_COMPARE(state.status(), QStringLiteral("Summarizing…"));
    QTest::qWait(200);  // inside the prompt's evaluation
    QCOMPARE(state.runningJobs(), size_t(1));
    state.stop();
    QVERIFY(!state.isWorking());
    QTRY_COMPARE_WITH_TIMEOUT(state.runningJobs(), size_t(0), 60000);
    QVERIFY(engine.lastStats().promptAborted);  // ended part-way, not after the whole prompt
    settle();
    QCOMPARE(state.output(), QString());
    QVERIFY(!state.hasError());  // an aborted prompt is no failure

    state.setSourceText(QStringLiteral("Short."));
    QVERIFY(state.summarize());
    QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking(), 60000);
    QCOMPARE(state.output(), answer("slow"));
  }

  // The worker outlives the state object it worked for: what it posts then is dropped.
  void aStateGoneMidRequestIsNeverTouched() {
    std::atomic<bool> entered{false}, posted{false};
    {
      TestState state(*theApp);
      state.setGenerate([&](const QString&, const QString&, const QString&, int, const CancelTokenPtr& token,
                            const Brevio::Update& onUpdate) -> QString {
        entered = true;
        waitForCancel(token);
        onUpdate(QStringLiteral("late piece"));
        posted = true;
        return QStringLiteral("late answer");
      });
      state.setSourceText(QStringLiteral("text"));
      QVERIFY(state.summarize());
      QTRY_VERIFY(entered);
    }  // cancels its request; the job owner still runs the job
    QTRY_VERIFY(posted);
    settle();  // the posted writes run now, against nothing
  }

  void stopWithoutARequest() {
    TestState state(*theApp);
    state.stop();
    QVERIFY(!state.isWorking());
    QCOMPARE(state.status(), QString());
    QVERIFY(!state.token());
  }

  void errorsBecomeTheMessage() {
    TestState state(*theApp);
    state.setGenerate([](const QString&, const QString&, const QString&, int, const CancelTokenPtr&,
                         const Brevio::Update& onUpdate) -> QString {
      onUpdate(QStringLiteral("so far"));
      throw AppError(QStringLiteral("Could not load the language model."));
    });
    state.setSourceText(QStringLiteral("text"));
    state.summarize();
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(state.errorMessage(), QStringLiteral("Could not load the language model."));
    QCOMPARE(state.output(), QStringLiteral("so far"));
    QCOMPARE(state.status(), QString());
    // The next request clears it.
    state.setGenerate([](auto&&...) { return QStringLiteral("ok"); });
    state.summarize();
    QVERIFY(!state.hasError());
    QTRY_COMPARE(state.output(), QStringLiteral("ok"));
  }

  void finalAnswerIsTrimmed() {
    TestState state(*theApp);
    QStringList seen;
    connect(&state, &AppState::outputChanged, this, [&] { seen.append(state.output()); });
    state.setGenerate(
        [](const QString&, const QString&, const QString&, int, const CancelTokenPtr&, const Brevio::Update& onUpdate) {
          onUpdate(QStringLiteral("\nHello\n"));
          return Text::trimmed(QStringLiteral("\nHello\n"));
        });
    state.setSourceText(QStringLiteral("text"));
    state.summarize();
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(seen, (QStringList{QStringLiteral("\nHello\n"), QStringLiteral("Hello")}));
  }

  void requestUsesTheSettingsAtItsStart() {
    TestState state(*theApp);
    Gate gate;
    QString user;
    int budget = 0;
    state.setGenerate([&](const QString&, const QString&, const QString& u, int maxTokens, const CancelTokenPtr&,
                          const Brevio::Update&) {
      user = u;
      budget = maxTokens;
      gate.wait();
      return QStringLiteral("done");
    });
    state.setMode(Brevio::SummaryMode::actions);
    state.setLength(0.4);
    state.setSourceText(QStringLiteral("  the text  "));
    state.summarize();
    state.setMode(Brevio::SummaryMode::tldr);
    state.setLength(2);
    gate.release();
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(budget, 120);
    QCOMPARE(user, Brevio::instruction(Brevio::SummaryMode::actions, SummaryLength::brief).text +
                       QStringLiteral("\n\nText:\nthe text"));
  }

  // A long text's section notes stay with it: another style runs only the
  // final pass, and a new source drops them. The window says how much of a
  // sampled text the summary covers.
  void sectionNotesStayWithTheSource() {
    TestState state(*theApp);
    std::atomic<int> calls{0};
    state.setGenerate([&](auto&&...) {
      ++calls;
      return QStringLiteral("note");
    });
    QStringList parts;
    for (int i = 0; i < 25; ++i) parts.append(QString(6000, QChar(u'A' + i)));
    state.setSourceText(parts.join(u'\n'));
    QVERIFY(state.summarize());
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(calls.load(), 11);
    QCOMPARE(state.coverage(), QStringLiteral("The summary covers 10 sampled parts of 25."));
    state.setMode(Brevio::SummaryMode::actions);
    QVERIFY(state.summarize());
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(calls.load(), 12);
    QCOMPARE(state.notes().size(), 10);
    state.setSource(QStringLiteral("A short text."), QStringLiteral("Clipboard"));
    QCOMPARE(state.notes().size(), 0);
    QCOMPARE(state.coverage(), QString());
    QTRY_VERIFY(!state.isWorking());
    state.setSourceText(parts.join(u'\n'));
    QVERIFY(state.summarize());
    QTRY_VERIFY(!state.isWorking());
    QCOMPARE(calls.load(), 24);
  }

  void refusalWhileRunningLeavesTheRunAlone() {
    TestState state(*theApp);
    Gate gate;
    state.setGenerate([&](auto&&...) {
      gate.wait();
      return QStringLiteral("finished");
    });
    state.setSourceText(QStringLiteral("text"));
    state.summarize();
    state.setSourceText(QStringLiteral(" "));
    state.summarize();
    QCOMPARE(state.errorMessage(), QStringLiteral("Nothing to summarize yet."));
    QVERIFY(state.isWorking());
    QCOMPARE(state.status(), QStringLiteral("Loading model…"));
    gate.release();
    QTRY_COMPARE(state.output(), QStringLiteral("finished"));
  }

  void emptySourceReportsItsLabel() {
    TestState state(*theApp);
    state.setSourceText(QStringLiteral("kept"));
    state.setStatus(QStringLiteral("Reading notes.txt…"));
    state.setIsWorking(true);
    state.setSource(QStringLiteral(" \n\n \r\n"), QStringLiteral("notes.txt"));
    QCOMPARE(state.errorMessage(), QStringLiteral("No text found in notes.txt."));
    QVERIFY(!state.isWorking());
    QCOMPARE(state.status(), QString());
    QCOMPARE(state.sourceText(), QStringLiteral("kept"));
  }

  void lengthValue_data() {
    QTest::addColumn<double>("slider");
    QTest::addColumn<SummaryLength>("length");
    QTest::newRow("0") << 0.0 << SummaryLength::brief;
    QTest::newRow("-0.4") << -0.4 << SummaryLength::brief;
    QTest::newRow("0.5") << 0.5 << SummaryLength::balanced;
    QTest::newRow("1") << 1.0 << SummaryLength::balanced;
    QTest::newRow("1.5") << 1.5 << SummaryLength::detailed;
    QTest::newRow("2") << 2.0 << SummaryLength::detailed;
    QTest::newRow("2.5") << 2.5 << SummaryLength::balanced;
    QTest::newRow("-0.5") << -0.5 << SummaryLength::balanced;
  }
  void lengthValue() {
    QFETCH(double, slider);
    QFETCH(SummaryLength, length);
    QCOMPARE(AppState::lengthValue(slider), length);
  }

  void wordCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");
    QTest::newRow("mixed white space") << QStringLiteral("  one\ttwo\n\nthree  ") << 3;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("only spaces") << QStringLiteral("   ") << 0;
    QTest::newRow("CRLF and no-break space") << QStringLiteral("a\r\nb\u00A0c") << 3;
    QTest::newRow("emoji and accents") << QStringLiteral("caf\u00E9 \U0001F468\u200D\U0001F469 e\u0301") << 3;
  }
  void wordCount() {
    QFETCH(QString, text);
    QFETCH(int, words);
    QCOMPARE(AppState::wordCount(text), words);
  }

  void newerToastSurvivesTheOlderTimer() {
    TestState state(*theApp);
    state.flash(QStringLiteral("A"));
    QTest::qWait(1000);
    state.flash(QStringLiteral("B"));
    QTest::qWait(1000);  // A's timer has run
    QCOMPARE(state.toast(), QStringLiteral("B"));
    QTRY_COMPARE_WITH_TIMEOUT(state.toast(), QString(), 2000);
    QVERIFY(state.toast().isNull());
  }

  void repeatedToastIsClearedByTheEarlierTimer() {
    TestState state(*theApp);
    state.flash(QStringLiteral("Markdown copied"));
    QTest::qWait(1000);
    state.flash(QStringLiteral("Markdown copied"));
    QTest::qWait(1100);
    QVERIFY(state.toast().isNull());
  }

  void tabNames() {
    QCOMPARE(AppState::tabName(AppState::Tab::clipboard), QStringLiteral("Clipboard"));
    QCOMPARE(AppState::tabName(AppState::Tab::capture), QStringLiteral("Capture"));
  }
};

BREVIO_TEST_MAIN(TestAppState)
#include "test_appstate.moc"
