// The hot key's flow and the capture actions on a desktop that answers what it is told:
// the order of the flow's steps, what each capture outcome leaves in the state object,
// and the key's binding states. No display server; the pictures go through the real
// text recognition.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "TestApp.h"
#include "core/AppError.h"
#include "platform/DesktopTexts.h"
#include "platform/dummy/DummyDesktop.h"
#include "state/AppState.h"
#include "state/HotkeyFlow.h"

using Platform::DummyDesktop;

namespace {

// A capture tool's picture of `text` in large black letters (white alone when empty).
void writePicture(const QString& text, const QString& path) {
  QImage image(900, 160, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(56);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(image.rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  painter.end();
  image.save(path, "PNG");
}

void setClipboard(const QString& text) {
  if (text.isNull())
    QGuiApplication::clipboard()->clear();
  else
    QGuiApplication::clipboard()->setText(text);
}

// The application graph on a stand-in desktop; `dummy` is that desktop.
struct Graph {
  DummyDesktop* dummy;
  std::unique_ptr<TestApp> app;
  Graph() {
    auto desktop = std::make_unique<DummyDesktop>();
    dummy = desktop.get();
    app = std::make_unique<TestApp>(std::move(desktop));
  }
  AppState& state() { return app->state; }
};

// How a scripted capture ends.
enum Outcome { reads, writesNothing, throws, missingTool, noWindow };

}  // namespace

class TestHotkeyFlow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row scripts what the desktop offers; the flow must take the first source that
  // gives text, in the order accessibility, the front window's primary selection, the copy
  // key, the front window's recognised text, the clipboard, and ask nothing after it.
  void theFirstSourceWithTextWins_data() {
    QTest::addColumn<bool>("readable");       // the selection of other programs can be read
    QTest::addColumn<QString>("front");       // the front application's instance
    QTest::addColumn<QString>("accessible");  // null: none
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("copied");  // what the copy key puts on the clipboard; null: nothing
    QTest::addColumn<QString>("window");  // the front window's text; null: no capture here
    QTest::addColumn<bool>("captureFails");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");  // contained in the source
    QTest::addColumn<QStringList>("steps");

    const QString none;
    const QString editor = QStringLiteral("kate");
    const QStringList acc{QStringLiteral("accessibility")};
    const QStringList accPrimary = acc + QStringList{QStringLiteral("primary")};
    const QStringList toCopy = accPrimary + QStringList{QStringLiteral("copy key")};
    const QStringList toCapture = toCopy + QStringList{QStringLiteral("capture window")};
    const QString selected = QStringLiteral("Selected text");
    const QString window = QStringLiteral("Active window");
    const QString clip = QStringLiteral("Clipboard");
    const QString words = QStringLiteral("clipboard words");
    const QString giraffe = QStringLiteral("GIRAFFE CROSSING");

    QTest::newRow("the accessible selection first")
        << true << editor << QStringLiteral("  chosen words\n") << QStringLiteral("primary words")
        << QStringLiteral("copied words") << giraffe << false << words << selected << QStringLiteral("chosen words")
        << acc;
    QTest::newRow("then the front window's primary selection")
        << true << editor << none << QStringLiteral("primary words") << QStringLiteral("copied words") << giraffe
        << false << words << selected << QStringLiteral("primary words") << accPrimary;
    QTest::newRow("a blank accessible selection is none")
        << true << editor << QStringLiteral(" \n\t") << QStringLiteral("primary words") << none << giraffe << false
        << words << selected << QStringLiteral("primary words") << accPrimary;
    QTest::newRow("then the copy key") << true << editor << none << none << QStringLiteral("copied words") << giraffe
                                       << false << words << selected << QStringLiteral("copied words") << toCopy;
    QTest::newRow("then the front window's text") << true << editor << none << none << none << giraffe << false << words
                                                  << window << QStringLiteral("GIRAFFE") << toCapture;
    QTest::newRow("a terminal gets no copy key")
        << true << QStringLiteral("xterm") << none << none << QStringLiteral("^C") << giraffe << false << words
        << window << QStringLiteral("GIRAFFE") << accPrimary + QStringList{QStringLiteral("capture window")};
    QTest::newRow("without a way to other programs' selections: the window")
        << false << editor << QStringLiteral("chosen words") << QStringLiteral("primary words")
        << QStringLiteral("copied words") << giraffe << false << words << window << QStringLiteral("GIRAFFE")
        << QStringList{QStringLiteral("capture window")};
    QTest::newRow("then the clipboard, where nothing can be captured")
        << true << editor << none << none << none << none << false << words << clip << words << toCopy;
    QTest::newRow("the clipboard after a window without text")
        << true << editor << none << none << none << QStringLiteral("") << false << words << clip << words << toCapture;
    QTest::newRow("the clipboard after a failed capture")
        << true << editor << none << none << none << giraffe << true << words << clip << words << toCapture;
    QTest::newRow("nothing anywhere") << true << editor << none << none << none << none << false << none << QString()
                                      << QString() << toCopy;
  }
  void theFirstSourceWithTextWins() {
    QFETCH(bool, readable);
    QFETCH(QString, front);
    QFETCH(QString, accessible);
    QFETCH(QString, primary);
    QFETCH(QString, copied);
    QFETCH(QString, window);
    QFETCH(bool, captureFails);
    QFETCH(QString, clipboard);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QStringList, steps);

    Graph graph;
    Platform::DummySelection& selection = graph.dummy->selectionStandIn;
    selection.readable = readable;
    selection.front = Platform::Selection::Application{front, front};
    if (!accessible.isNull()) selection.accessibleText = accessible;
    if (!primary.isNull()) selection.primaryText = primary;
    if (!copied.isNull()) selection.onCopyKey = [copied] { QGuiApplication::clipboard()->setText(copied); };
    Platform::DummyCapture& capture = graph.dummy->captureStandIn;
    if (window.isNull()) capture.answer = Platform::Support::no(QStringLiteral("No capture tool here."));
    capture.picture = [window, captureFails](Platform::CaptureKind, const QString& path, const CancelToken*) {
      if (captureFails) throw AppError(QStringLiteral("The capture tool ended with status 1."));
      writePicture(window, path);
    };
    setClipboard(clipboard);

    AppState& state = graph.state();
    bool ended = false;
    HotkeyFlow::run(state, [&] { ended = true; });
    QVERIFY(HotkeyFlow::isRunning(state));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QVERIFY(!HotkeyFlow::isRunning(state));

    QCOMPARE(graph.dummy->log(), steps);
    QCOMPARE(state.sourceLabel(), label);
    QVERIFY2(state.sourceText().contains(text), qPrintable(state.sourceText()));
    if (label == u"Selected text") QCOMPARE(state.sourceText(), text);  // trimmed
    QCOMPARE(state.tab(), label == u"Active window" ? AppState::Tab::capture : AppState::Tab::clipboard);
    // (A text found goes on to a summary, which the missing model refuses with its own words.)
    if (label.isEmpty()) QCOMPARE(state.errorMessage(), Platform::DesktopTexts::hotkeyFallback(readable));
    // The copy key's text was only borrowed: the user's clipboard is as it was.
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard.isNull() ? QStringLiteral("") : clipboard);
  }

  // Where nothing gives text and the selection cannot be read, the message says why.
  void theFallbackMessageNamesWhatIsMissing() {
    QVERIFY(Platform::DesktopTexts::hotkeyFallback(false) != Platform::DesktopTexts::hotkeyFallback(true));
    Graph graph;
    graph.dummy->selectionStandIn.readable = false;
    graph.dummy->captureStandIn.answer = Platform::Support::no(QStringLiteral("No capture tool here."));
    setClipboard({});
    bool ended = false;
    HotkeyFlow::run(graph.state(), [&] { ended = true; });
    QTRY_VERIFY(ended);
    QCOMPARE(graph.state().errorMessage(), Platform::DesktopTexts::hotkeyFallback(false));
    QVERIFY(graph.dummy->log().isEmpty());
  }

  // A second press while a flow runs starts nothing: the two would share the clipboard
  // that the copy key borrows.
  void aSecondPressWhileOneRunsIsIgnored() {
    Graph graph;
    graph.dummy->captureStandIn.picture = [](Platform::CaptureKind, const QString& path, const CancelToken*) {
      QThread::msleep(300);
      writePicture(QStringLiteral("ZEBRA"), path);
    };
    setClipboard(QStringLiteral("clipboard words"));
    int ends = 0;
    HotkeyFlow::run(graph.state(), [&] { ++ends; });
    HotkeyFlow::run(graph.state(), [&] { ends += 10; });
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 30000);
    QTest::qWait(100);
    QCOMPARE(ends, 1);
    QCOMPARE(graph.dummy->log().count(QStringLiteral("copy key")), 1);
    QCOMPARE(graph.dummy->log().count(QStringLiteral("capture window")), 1);
  }

  // What each way a capture can end leaves for the user: the text read, the tool's own
  // message, the desktop's message for a capture without a picture, or (cancelled) the
  // state as it was, without a word. The picture file never stays behind.
  void captureOutcomes_data() {
    QTest::addColumn<ScreenGrab::Kind>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("label");  // of a capture that read text
    QTest::addColumn<QString>("error");
    const QString failure = QStringLiteral("Capture failed. The capture tool produced no picture.");
    QTest::newRow("a window read") << ScreenGrab::Kind::window << int(reads) << QStringLiteral("Active window")
                                   << QString();
    QTest::newRow("the screen read") << ScreenGrab::Kind::screen << int(reads) << QStringLiteral("Screen") << QString();
    QTest::newRow("an area read") << ScreenGrab::Kind::selection << int(reads) << QStringLiteral("Selected area")
                                  << QString();
    QTest::newRow("an area pick cancelled")
        << ScreenGrab::Kind::selection << int(writesNothing) << QString() << QString();
    QTest::newRow("a window capture without a picture")
        << ScreenGrab::Kind::window << int(writesNothing) << QString() << failure;
    QTest::newRow("a screen capture without a picture")
        << ScreenGrab::Kind::screen << int(writesNothing) << QString() << failure;
    QTest::newRow("the tool fails") << ScreenGrab::Kind::window << int(throws) << QString()
                                    << QStringLiteral("The capture tool ended with status 1.");
    QTest::newRow("the tool is missing") << ScreenGrab::Kind::selection << int(missingTool) << QString()
                                         << QStringLiteral("Install maim to capture the screen.");
    QTest::newRow("no window to capture")
        << ScreenGrab::Kind::window << int(noWindow) << QString() << QStringLiteral("No window found to capture.");
  }
  void captureOutcomes() {
    QFETCH(ScreenGrab::Kind, kind);
    QFETCH(int, outcome);
    QFETCH(QString, label);
    QFETCH(QString, error);

    Graph graph;
    Platform::DummyCapture& capture = graph.dummy->captureStandIn;
    if (outcome == missingTool)
      capture.answer = Platform::Support::no(QStringLiteral("Install maim to capture the screen."));
    if (outcome == noWindow) capture.window.reset();
    QString picturePath;
    capture.picture = [&picturePath, outcome](Platform::CaptureKind, const QString& path, const CancelToken*) {
      picturePath = path;
      if (outcome == throws) throw AppError(QStringLiteral("The capture tool ended with status 1."));
      if (outcome == reads) writePicture(QStringLiteral("PURPLE ELEPHANT"), path);
    };
    AppState& state = graph.state();
    state.setSource(QStringLiteral("the earlier text"), QStringLiteral("Clipboard"));

    state.capture(kind);
    QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking(), 30000);
    QCOMPARE(state.status(), QString());
    if (label.isEmpty()) QCOMPARE(state.errorMessage(), error);  // a text read goes on to a summary
    if (!label.isEmpty()) {
      QCOMPARE(state.sourceLabel(), label);
      QVERIFY2(state.sourceText().contains(u"ELEPHANT"), qPrintable(state.sourceText()));
    } else {
      // Nothing read: the text the user had stays.
      QCOMPARE(state.sourceText(), QStringLiteral("the earlier text"));
    }
    const bool taken = outcome != missingTool && outcome != noWindow;
    QCOMPARE(graph.dummy->log().size(), taken ? 1 : 0);
    if (taken) {
      QVERIFY(!picturePath.isEmpty());
      QVERIFY(!QFile::exists(picturePath));
    }
  }

  // Stop while the area picker waits ends the capture tool's wait and the action, quietly.
  void stopEndsAWaitingPick() {
    Graph graph;
    std::atomic<bool> waiting = false, ended = false;
    graph.dummy->captureStandIn.picture = [&](Platform::CaptureKind, const QString&, const CancelToken* cancel) {
      waiting = true;
      while (!cancel->isCancelled()) QThread::msleep(5);
      ended = true;
    };
    AppState& state = graph.state();
    state.capture(ScreenGrab::Kind::selection);
    QTRY_VERIFY(waiting.load());
    QVERIFY(state.isWorking());
    state.stop();
    QVERIFY(!state.isWorking());
    QTRY_VERIFY(ended.load());
    QTest::qWait(50);  // anything the ended job posted has arrived
    QCOMPARE(state.errorMessage(), QString());
    QCOMPARE(state.notice(), QStringLiteral("Stopped."));
    QCOMPARE(state.sourceText(), QString());
  }

  // Where the desktop owns global keys but lets us add a shortcut: a binding the desktop
  // refuses is said and changes nothing; one it takes shows the key the user presses.
  void bindingTheKey_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("taken") << false;
    QTest::newRow("added") << true;
  }
  void bindingTheKey() {
    QFETCH(bool, accepted);
    Graph graph;
    Platform::DummyGlobalKey& key = graph.dummy->keyStandIn;
    key.bindable = true;
    key.text = QStringLiteral("Super+B");
    const QString refusal = QStringLiteral("Ctrl+Alt+S is already a shortcut of another action.");
    if (!accepted) key.bindAnswer = Platform::Support::no(refusal);
    AppState& state = graph.state();
    QVERIFY(state.canBindHotkey());
    QVERIFY(!state.hotkeyBound());
    QSignalSpy changes(&state, &AppState::hotkeyBindingChanged);

    state.bindHotkey();
    QCOMPARE(graph.dummy->log(), QStringList{QStringLiteral("bind")});
    QCOMPARE(state.errorMessage(), accepted ? QString() : refusal);
    QCOMPARE(state.hotkeyBound(), accepted);
    QCOMPARE(changes.size(), accepted ? 1 : 0);
    if (accepted) {
      QCOMPARE(state.hotKeyText(), QStringLiteral("Super+B"));
      QVERIFY(state.hotkeyRemovable());
      state.unbindHotkey();
      QVERIFY(!state.hotkeyBound());
    }
  }

  // Where there is nothing to bind, the state offers nothing and asks the desktop nothing.
  void nothingToBindAsksNothing() {
    Graph graph;
    AppState& state = graph.state();
    QVERIFY(!state.canBindHotkey());
    QVERIFY(!state.hotkeyBound());
    state.bindHotkey();
    QVERIFY(graph.dummy->log().isEmpty());
    QCOMPARE(state.errorMessage(), QString());
  }
};

QTEST_MAIN(TestHotkeyFlow)
#include "test_hotkey_flow.moc"
