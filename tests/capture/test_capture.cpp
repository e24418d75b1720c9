// Screen capture under Xvfb (no backing store) and openbox: the window choice, the
// capture of each kind through maim, and reading the picture's text.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <future>
#include <memory>

#include "BuildTree.h"
#include "TestApp.h"
#include "WaitingCapture.h"
#include "WordMatch.h"
#include "core/AppError.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"

namespace {

const QString kParagraph = QStringLiteral(
    "The committee met on Thursday to review the budget for the coming year. Most members agreed that the new "
    "library should open in the spring, although several people asked for a clearer plan for parking and public "
    "transport. The treasurer reported that costs had risen by eleven percent since March, mainly because of higher "
    "prices for steel and glass. Invoice 2024-0375 for $1,250.00 goes to Margaret O'Brien by Friday.");
const QString kOwnText = QStringLiteral("Zebra quartz violin marmalade");

// A window of another process, as a user's application would be.
class TextWindow {
 public:
  explicit TextWindow(const QStringList& arguments) {
    process.start(BuildTree::bin(QStringLiteral(CAPTURE_TEXT_WINDOW)), arguments);
    if (process.waitForReadyRead(20000)) id = process.readLine().trimmed().toUInt();
  }
  ~TextWindow() {
    process.kill();
    process.waitForFinished(5000);
  }
  quint32 id = 0;

 private:
  QProcess process;
};

QString failureOf(const std::function<QString()>& capture) {
  try {
    return QStringLiteral("(no error) ") + capture();
  } catch (const AppError& error) {
    return error.message;
  }
}

// Runs a capture on a background thread, as the application does, keeping the main
// thread's events going (our own windows live there).
QString captureInBackground(ScreenGrab::Kind kind, const std::function<void()>& whileWaiting = {},
                            Platform::Capture& capture = desktopCapture()) {
  auto result = std::async(std::launch::async, [kind, &capture] {
    return failureOf([kind, &capture] { return ScreenGrab::captureText(capture, kind); });
  });
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    QCoreApplication::processEvents();
    if (whileWaiting) whileWaiting();
  }
  return result.get();
}

// A stand-in for the desktop's area picker (slop), first on the search path while it lives.
class StandInPicker {
 public:
  explicit StandInPicker(const QString& script) {
    QFile file(dir.filePath(QStringLiteral("slop")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(script).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QByteArray(dir.path().toUtf8() + ':' + kept));
  }
  ~StandInPicker() { qputenv("PATH", kept); }

 private:
  QTemporaryDir dir;
  QByteArray kept = qgetenv("PATH");
};

QStringList leftoverCaptures() {
  return QDir(QDir::tempPath()).entryList({QStringLiteral("brevio-*.png")}, QDir::Files);
}

}  // namespace

class CaptureTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Our own window, as the popover would be: on top, with its own text.
  std::unique_ptr<QLabel> ownWindow(const QRect& area) {
    auto label = std::make_unique<QLabel>(kOwnText);
    QFont font = label->font();
    font.setPointSize(14);
    label->setFont(font);
    label->setGeometry(area);
    // A window mapped while openbox is still starting may never be managed: map it again.
    label->show();
    for (int attempt = 0; !QTest::qWaitForWindowExposed(label.get(), 2000); ++attempt) {
      if (attempt == 5) return {};
      label->hide();
      label->show();
    }
    label->raise();
    label->activateWindow();
    QTest::qWait(200);
    return label;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under with-desktop");
  }

  void cleanup() {
    ScreenGrab::setOwnWindowHider({});
    QCOMPARE(leftoverCaptures(), QStringList());
  }

  // With nothing but our own window on the screen there is nothing to capture.
  void noWindowButOurs() {
    auto own = ownWindow(QRect(100, 100, 500, 300));
    QVERIFY(own);
    QCOMPARE(ScreenGrab::frontWindowID(desktopCapture()), std::nullopt);
    QCOMPARE(captureInBackground(ScreenGrab::Kind::window), QStringLiteral("No window found to capture."));
  }

  // A window of known text in a 10-11 pt UI font comes back with at least 95% of its words right.
  void windowText_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("10 pt") << QStringList{"--point-size", "10"};
    QTest::newRow("11 pt") << QStringList{"--point-size", "11"};
    QTest::newRow("10 pt, dark theme") << QStringList{"--point-size", "10", "--dark"};
    QTest::newRow("11 pt, dark theme") << QStringList{"--point-size", "11", "--dark"};
  }
  void windowText() {
    QFETCH(QStringList, arguments);
    TextWindow window(arguments << kParagraph);
    QVERIFY(window.id);
    QCOMPARE(ScreenGrab::frontWindowID(desktopCapture()), std::optional<quint32>(window.id));
    const QString text = captureInBackground(ScreenGrab::Kind::window);
    const double right = wordsRight(kParagraph, text);
    qInfo("words right: %.1f%%", 100 * right);
    QVERIFY2(right >= 0.95, qPrintable(text));
  }

  // Our own window on top is passed over, and while the window is captured the hider
  // takes it out of the picture, so the text read is the other window's, not ours.
  void ownWindowSkippedAndHidden() {
    TextWindow window({"--size", "720x420", kParagraph});
    QVERIFY(window.id);
    auto own = ownWindow(QRect(0, 0, 1000, 700));  // covers the other window
    QVERIFY(own);
    QCOMPARE(ScreenGrab::frontWindowID(desktopCapture()), std::optional<quint32>(window.id));

    int hidden = 0, shown = 0;
    QObject* mainThread = own.get();
    ScreenGrab::setOwnWindowHider([&](const QRect& area, const CancelToken&) -> std::function<void()> {
      if (!area.intersects(own->geometry())) return {};
      QMetaObject::invokeMethod(
          mainThread,
          [&] {
            own->hide();
            ++hidden;
          },
          Qt::BlockingQueuedConnection);
      return [&] {
        QMetaObject::invokeMethod(
            mainThread,
            [&] {
              own->show();
              ++shown;
            },
            Qt::BlockingQueuedConnection);
      };
    });
    const QString text = captureInBackground(ScreenGrab::Kind::window);
    QCOMPARE(hidden, 1);
    QCOMPARE(shown, 1);
    QVERIFY2(wordsRight(kParagraph, text) >= 0.95, qPrintable(text));
    for (const QString& word : wordsOf(kOwnText)) QVERIFY2(!text.contains(word), qPrintable(text));
  }

  // More than 120 × 120 pixels: a window 120 wide or high is passed over, 121 is taken.
  void windowSize_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("120 wide") << "120x300" << false;
    QTest::newRow("120 high") << "300x120" << false;
    QTest::newRow("121 × 121") << "121x121" << true;
  }
  void windowSize() {
    QFETCH(QString, size);
    QFETCH(bool, taken);
    TextWindow below({"--size", "600x400", "Below"});
    QVERIFY(below.id);
    TextWindow small({"--size", size, "Small"});
    QVERIFY(small.id);
    QCOMPARE(ScreenGrab::frontWindowID(desktopCapture()), std::optional<quint32>(taken ? small.id : below.id));
  }

  // The window in front is the one the user sees: a dialog counts, whether its
  // toolkit also calls it normal (Qt) or not (GTK).
  void dialogInFront_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::newRow("GTK dialog") << "gtk";
    QTest::newRow("Qt dialog") << "qt";
  }
  void dialogInFront() {
    QFETCH(QString, toolkit);
    TextWindow below({"--size", "600x400", "Below"});
    QVERIFY(below.id);
    quint32 dialog = 0;
    std::unique_ptr<TextWindow> qtDialog;
    QProcess zenity;
    if (toolkit == u"qt") {
      qtDialog = std::make_unique<TextWindow>(QStringList{"--size", "300x200", "--kind", "dialog", "In front"});
      dialog = qtDialog->id;
    } else {
      zenity.start(QStringLiteral("zenity"),
                   {QStringLiteral("--info"), QStringLiteral("--title=brevio-dialog"),
                    QStringLiteral("--text=In front"), QStringLiteral("--width=400"), QStringLiteral("--height=200")});
      QProcess search;
      search.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^brevio-dialog$")});
      search.waitForFinished(15000);
      dialog = search.readAllStandardOutput().trimmed().toUInt();
      QTest::qWait(200);
    }
    QVERIFY(dialog);
    QCOMPARE(ScreenGrab::frontWindowID(desktopCapture()), std::optional<quint32>(dialog));
    zenity.kill();
    zenity.waitForFinished(5000);
  }

  void screen() {
    TextWindow window({"--size", "720x420", kParagraph});
    QVERIFY(window.id);
    const QString text = captureInBackground(ScreenGrab::Kind::screen);
    QVERIFY2(wordsRight(kParagraph, text) >= 0.9, qPrintable(text));
  }

  // The selector samples the key state, so Escape is held down for a moment; it is sent
  // again until the selector is up to see it.
  void cancelledSelection() {
    QElapsedTimer sinceLastKey;
    const QString result = captureInBackground(ScreenGrab::Kind::selection, [&] {
      if (sinceLastKey.isValid() && sinceLastKey.elapsed() < 500) return;
      QProcess::execute(QStringLiteral("sh"), {"-c", "xdotool keydown Escape; sleep 0.15; xdotool keyup Escape"});
      sinceLastKey.start();
    });
    QCOMPARE(result, QStringLiteral("Capture cancelled."));
  }

  // An area dragged over our own window and another one: ours stays up while the area is
  // picked, then leaves the picture, so the text read is the other window's alone.
  void aPickedAreaLeavesOurWindowOut() {
    TextWindow window({"--size", "720x420", kParagraph});
    QVERIFY(window.id);
    QProcess::execute(QStringLiteral("xdotool"), {"windowmove", "--sync", QString::number(window.id), "0", "0"});
    auto own = ownWindow(QRect(300, 150, 600, 300));  // over part of the other window
    QVERIFY(own);
    bool shownWhilePicking = false, hidden = false;
    QObject* mainThread = own.get();
    ScreenGrab::setOwnWindowHider([&](const QRect& area, const CancelToken&) -> std::function<void()> {
      if (!area.intersects(own->geometry())) return {};
      QMetaObject::invokeMethod(
          mainThread,
          [&] {
            own->hide();
            hidden = true;
          },
          Qt::BlockingQueuedConnection);
      return [&] {
        QMetaObject::invokeMethod(
            mainThread, [&] { own->show(); }, Qt::BlockingQueuedConnection);
      };
    });
    bool dragged = false;
    const QString text = captureInBackground(ScreenGrab::Kind::selection, [&] {
      if (dragged || !ScreenGrab::isSelectingArea()) return;
      dragged = true;
      QTest::qWait(700);  // the picker has the pointer
      shownWhilePicking = own->isVisible();
      QProcess::execute(QStringLiteral("sh"),
                        {"-c",
                         "xdotool mousemove 1 1; sleep 0.2; xdotool mousedown 1; sleep 0.2; "
                         "for i in $(seq 20); do xdotool mousemove $((i * 50)) $((i * 26)); sleep 0.03; done; "
                         "sleep 0.2; xdotool mouseup 1"});
    });
    QVERIFY(shownWhilePicking);
    QVERIFY(hidden);
    QVERIFY2(wordsRight(kParagraph, text) >= 0.9, qPrintable(text));
    for (const QString& word : wordsOf(kOwnText)) QVERIFY2(!text.contains(word), qPrintable(text));
  }

  // What the capture tool does wrong becomes the message the user sees; the file goes either way.
  void toolFailures_data() {
    QTest::addColumn<QString>("tool");  // shell text run as the capture program; "" for one that is missing
    QTest::addColumn<ScreenGrab::Kind>("kind");
    QTest::addColumn<QString>("picker");  // shell text run as the area picker
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("Capture failed. The capture tool (maim) produced no picture.");
    const QString picks = QStringLiteral("echo '10 20 300 200'");
    QTest::newRow("window, no file") << "exit 1" << ScreenGrab::Kind::window << "" << failed;
    QTest::newRow("screen, no file") << "exit 0" << ScreenGrab::Kind::screen << "" << failed;
    QTest::newRow("selection cancelled") << "exit 0" << ScreenGrab::Kind::selection << "exit 1"
                                         << "Capture cancelled.";
    QTest::newRow("selection of nothing") << "exit 0" << ScreenGrab::Kind::selection << "echo '10 20 0 0'"
                                          << "Capture cancelled.";
    // A picker that dies is no cancelled pick: the message names it.
    QTest::newRow("selection, picker crashed") << "exit 0" << ScreenGrab::Kind::selection << "kill -SEGV $$"
                                               << "The capture failed: slop crashed.";
    // Once the area is picked, no picture is a failure, not a cancel; the tool gets that area.
    QTest::newRow("selection, no file") << "exit 1" << ScreenGrab::Kind::selection << picks << failed;
    QTest::newRow("selection, the picked area")
        << "[ \"$1 $2 $3\" = '-u -g 300x200+10+20' ] && echo garbage > \"$4\"; exit 0" << ScreenGrab::Kind::selection
        << picks << "Could not read the image.";
    QTest::newRow("selection, tool crashed")
        << "kill -SEGV $$" << ScreenGrab::Kind::selection << picks << "The capture failed: tool.sh crashed.";
    QTest::newRow("screen, unexpected status") << "exit 139" << ScreenGrab::Kind::screen << ""
                                               << "The capture failed: tool.sh ended with status 139.";
    QTest::newRow("not an image") << "for f; do :; done; echo garbage > \"$f\"" << ScreenGrab::Kind::screen << ""
                                  << "Could not read the image.";
    QTest::newRow("tool missing") << "" << ScreenGrab::Kind::screen << ""
                                  << "";
  }
  void toolFailures() {
    QFETCH(QString, tool);
    QFETCH(ScreenGrab::Kind, kind);
    QFETCH(QString, picker);
    QFETCH(QString, message);
    const StandInPicker standIn(picker);
    TextWindow window({"--size", "400x300", "Some text"});
    QVERIFY(window.id);
    QString program = dir.filePath(QStringLiteral("missing-tool"));
    if (!tool.isEmpty()) {
      program = dir.filePath(QStringLiteral("tool.sh"));
      QFile script(program);
      QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
      script.write(QStringLiteral("#!/bin/sh\n%1\n").arg(tool).toUtf8());
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
      QProcess probe;  // Qt's own description of the failure
      probe.start(program, {});
      probe.waitForStarted();
      message = probe.errorString();
      QVERIFY(!message.isEmpty());
    }
    CaptureStandIn tools(program);
    QCOMPARE(captureInBackground(kind, {}, tools.capture()), message);
  }

  // An area pick that waits for ever (another screenshot took the screen from the
  // selector) ends with Stop, a new request, Quit or its deadline, and its tool with it.
  void aWaitingAreaPickEnds_data() {
    QTest::addColumn<WaitingCapture::Ending>("ending");
    QTest::newRow("Stop") << WaitingCapture::Ending::stop;
    QTest::newRow("a new request") << WaitingCapture::Ending::newRequest;
    QTest::newRow("Quit") << WaitingCapture::Ending::quit;
    QTest::newRow("the deadline") << WaitingCapture::Ending::deadline;
  }
  void aWaitingAreaPickEnds() {
    QFETCH(WaitingCapture::Ending, ending);
    WaitingCapture capture(QStringLiteral("slop"), true);
    const QString fault = capture.run(ending);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  void captureAction() {
    AppState state(*theApp->desktop, theApp->models, theApp->engine, theApp->jobs);
    state.setSourceText(QStringLiteral("Earlier text"));
    state.setSourceLabel(QStringLiteral("Clipboard"));
    state.setOutput(QStringLiteral("Earlier summary"));

    // While the user picks an area the window says how; a cancelled pick is no failure:
    // back to the state before, without a word.
    {
      const StandInPicker cancelled(QStringLiteral("sleep 0.3; exit 1"));
      state.capture(ScreenGrab::Kind::selection);
      QCOMPARE(state.status(), QStringLiteral("Drag to select an area. Press Escape to cancel."));
      QVERIFY(state.isWorking());
      QVERIFY(state.errorMessage().isNull());
      QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking(), 20000);
    }
    QVERIFY(state.errorMessage().isNull());
    QCOMPARE(state.status(), QString());
    QCOMPARE(state.sourceText(), QStringLiteral("Earlier text"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("Clipboard"));
    QCOMPARE(state.output(), QStringLiteral("Earlier summary"));

    // Once picked, the window says it reads; a failure leaves the earlier source as it was.
    {
      const StandInPicker picks(QStringLiteral("sleep 0.3; echo '0 0 300 200'"));
      CaptureStandIn standIn(QStringLiteral("/bin/false"));
      AppState failing(*standIn.desktop, theApp->models, theApp->engine, standIn.jobs);
      failing.setSourceText(QStringLiteral("Earlier text"));
      failing.setOutput(QStringLiteral("Earlier summary"));
      QStringList statuses;
      connect(&failing, &AppState::statusChanged, this, [&] { statuses << failing.status(); });
      failing.capture(ScreenGrab::Kind::selection);
      QTRY_VERIFY_WITH_TIMEOUT(!failing.isWorking(), 20000);
      disconnect(&failing, &AppState::statusChanged, this, nullptr);
      QCOMPARE(statuses, (QStringList{QStringLiteral("Drag to select an area. Press Escape to cancel."),
                                      QStringLiteral("Capturing and reading text…"), QString()}));
      QCOMPARE(failing.errorMessage(), QStringLiteral("Capture failed. The capture tool (maim) produced no picture."));
      QCOMPARE(failing.sourceText(), QStringLiteral("Earlier text"));
      QCOMPARE(failing.output(), QStringLiteral("Earlier summary"));
    }
    TextWindow window({"--size", "720x420", kParagraph});
    QVERIFY(window.id);
    state.capture(ScreenGrab::Kind::window);
    QTRY_COMPARE_WITH_TIMEOUT(state.sourceLabel(), QStringLiteral("Active window"), 30000);
    QVERIFY2(wordsRight(kParagraph, state.sourceText()) >= 0.95, qPrintable(state.sourceText()));
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("window") << QStringList{"capture", "window"} << 0;
    QTest::newRow("unknown kind") << QStringList{"capture", "sideways"} << 2;
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    TextWindow window({"--size", "720x420", kParagraph});
    QVERIFY(window.id);
    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")), arguments);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), status);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    if (status == 0) {
      QVERIFY2(wordsRight(kParagraph, out) >= 0.95, qPrintable(out));
      QVERIFY(out.endsWith(u'\n') && !out.endsWith(QStringLiteral("\n\n")));
    } else {
      QVERIFY(out.isEmpty());
      QVERIFY(cli.readAllStandardError().contains("capture window|screen|area"));
    }
  }
};

BREVIO_TEST_MAIN(CaptureTest)
#include "test_capture.moc"
