// SelectionGrabber on a real X11 desktop: PRIMARY owned by other clients, the
// copy key posted to a real window, terminals, held modifiers and AT-SPI2.
#include <xcb/xcb.h>

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "BuildTree.h"
#include "ClipSupport.h"
#include "core/Jobs.h"
#include "platform/AtSpiText.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/x11/X11Grab.h"
#include "sources/SelectionGrabber.h"

using ClipSupport::readAs;
using Answer = std::optional<QString>;

namespace {

// Runs an asynchronous grab to its answer; also returns how long it took.
// The grabber of this test's desktop, made in main() as the application makes it.
SelectionGrabber* theGrabber = nullptr;
SelectionGrabber& grabber() { return *theGrabber; }

struct Outcome {
  bool answered = false;
  Answer answer;
  qint64 ms = 0;
};

template <typename Start>
Outcome await(Start start) {
  Outcome outcome;
  QElapsedTimer timer;
  timer.start();
  start([&outcome, &timer](Answer answer) {
    outcome.answered = true;
    outcome.answer = std::move(answer);
    outcome.ms = timer.elapsed();
  });
  for (int i = 0; i < 500 && !outcome.answered; ++i) QTest::qWait(10);
  return outcome;
}

Outcome grab() {
  return await([](SelectionGrabber::Done done) { grabber().grab(std::move(done)); });
}

// The child of the "no accessibility bus" test: prints what axSelectedText() finds.
int axChild(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  Jobs jobs;
  const std::unique_ptr<Platform::Desktop> desktop = Platform::Desktop::make(jobs);
  SelectionGrabber ownGrabber(*desktop);
  theGrabber = &ownGrabber;
  const Answer text = grabber().axSelectedText();
  std::fputs(text ? qPrintable(*text) : "<none>", stdout);
  return 0;
}

}  // namespace

class TestSelectionGrabber : public QObject {
  Q_OBJECT

  ClipSupport::Processes processes;
  QTemporaryDir dir;
  int windows = 0;

  // PRIMARY held by the program in front, waiting until it owns it and has the focus.
  bool primaryInFront(const QString& text) {
    const QString title = QStringLiteral("brevio-primary-%1").arg(++windows);
    if (!processes.start(BuildTree::bin(QStringLiteral(BREVIO_CLIP_HELPER)), {QStringLiteral("primary"), text, title},
                         {}, true, true))
      return false;
    const QString window = ClipSupport::windowByTitle(title);
    if (window.isEmpty() || !ClipSupport::focus(window)) return false;
    for (int i = 0; i < 500 && !X11Grab::selectionOwnedByFrontClient("PRIMARY"); ++i) QTest::qWait(10);
    return X11Grab::selectionOwnedByFrontClient("PRIMARY");
  }

  // PRIMARY held by a program with no window (xclip), as a selection left behind is.
  bool primaryBehind(const QByteArray& text) {
    if (!processes.start(
            QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")},
            text))
      return false;
    for (int i = 0; i < 500 && !X11Grab::selectionOwnedByOtherClient("PRIMARY"); ++i) QTest::qWait(10);
    return X11Grab::selectionOwnedByOtherClient("PRIMARY");
  }

  // PRIMARY held by us, which the grabber must ignore.
  void primaryOurs(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    QVERIFY(!X11Grab::selectionOwnedByOtherClient("PRIMARY"));
  }

  QProcess* clipboardFromXclip(const QByteArray& text) {
    const quint64 before = Clipboard::revision();
    QProcess* owner = processes.start(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
        text);
    for (int i = 0; i < 500 && !X11Grab::selectionOwnedByOtherClient("CLIPBOARD"); ++i) QTest::qWait(10);
    for (int i = 0; i < 500 && Clipboard::revision() == before; ++i) QTest::qWait(10);
    QTest::qWait(50);  // every notice of the change has reached us
    return X11Grab::selectionOwnedByOtherClient("CLIPBOARD") ? owner : nullptr;
  }

  // A text window of another process that copies its selection on Control-C;
  // focused, with PRIMARY taken back by us so only the copy can find its text.
  bool copier(const QString& text, bool selected) {
    const QString title = QStringLiteral("brevio-copier-%1").arg(++windows);
    QStringList args{QStringLiteral("copier"), title, text};
    if (selected) args << QStringLiteral("--select");
    if (!processes.start(BuildTree::bin(QStringLiteral(BREVIO_CLIP_HELPER)), args, {}, true, true)) return false;
    const QString window = ClipSupport::windowByTitle(title);
    if (window.isEmpty() || !ClipSupport::focus(window)) return false;
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"), QClipboard::Selection);
    return !X11Grab::selectionOwnedByOtherClient("PRIMARY");
  }

 private Q_SLOTS:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Clipboard::watch();
    QVERIFY(grabber().canReadOtherApps());  // Xvfb has XTest
  }
  void cleanup() {
    ClipSupport::run(QStringLiteral("xdotool"),
                     {QStringLiteral("keyup"), QStringLiteral("ctrl"), QStringLiteral("alt")});
    processes.stopAll();
    QTRY_VERIFY(!grabber().isBusy());
    QTest::qWait(100);  // the owners' exits reach us before the next test
  }

  // On an X server of its own, so no accessibility bus is announced on its
  // root window; the child must neither abort in libatspi nor miss PRIMARY.
  void withoutAccessibilityBusNoCrash_data() {
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<QStringList>("set");
    QTest::newRow("no session bus") << QStringList{"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"} << QStringList{};
    QTest::newRow("unreachable session bus")
        << QStringList{"AT_SPI_BUS_ADDRESS"} << QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
    QTest::newRow("unreachable accessibility bus")
        << QStringList{} << QStringList{"AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/a11y"};
  }
  void withoutAccessibilityBusNoCrash() {
    QFETCH(QStringList, remove);
    QFETCH(QStringList, set);
    const QString display = processes.startXvfb();
    QVERIFY(!display.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    for (const QString& name : remove) env.remove(name);
    for (const QString& pair : set) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    // The owner's window has the focus (no window manager: it takes it itself).
    QProcess* owner =
        processes.start(BuildTree::bin(QStringLiteral(BREVIO_CLIP_HELPER)),
                        {QStringLiteral("primary"), QStringLiteral(" \n child's pick \n"), QStringLiteral("owner")}, {},
                        true, true, env);
    QVERIFY(owner);
    QTRY_COMPARE(
        ClipSupport::run(QStringLiteral("xclip"),
                         {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")}, {}, env)
            .exitCode,
        0);
    const auto r = ClipSupport::run(QCoreApplication::applicationFilePath(), {QStringLiteral("--ax-child")}, {}, env);
    QVERIFY2(!r.crashed && r.exitCode == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("child's pick"));
  }

  void primaryOfAnotherClient_data() {
    QTest::addColumn<QByteArray>("selection");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("plain") << QByteArray("picked words") << Answer(QStringLiteral("picked words"));
    QTest::newRow("trimmed, inner breaks kept")
        << QByteArray("  \n\tfirst line\n\n  second line \n ") << Answer(QStringLiteral("first line\n\n  second line"));
    QTest::newRow("unicode") << QStringLiteral("\u00a0Grüße — 日本\u2003").toUtf8()
                             << Answer(QStringLiteral("Grüße — 日本"));
    QTest::newRow("white space only") << QByteArray(" \n\t ") << Answer();
  }
  void primaryOfAnotherClient() {
    QFETCH(QByteArray, selection);
    QFETCH(Answer, expected);
    QVERIFY(primaryInFront(QString::fromUtf8(selection)));
    QCOMPARE(grabber().axSelectedText(), expected);
  }

  // Someone nearly always owns PRIMARY; a selection of a program not in front is
  // not the user's pick, whichever window is.
  void primaryOfAProgramNotInFrontIsIgnored_data() {
    QTest::addColumn<bool>("otherWindowInFront");
    QTest::newRow("another program's window in front") << true;
    QTest::newRow("nothing in front") << false;
  }
  void primaryOfAProgramNotInFrontIsIgnored() {
    QFETCH(bool, otherWindowInFront);
    if (otherWindowInFront) QVERIFY(copier(QStringLiteral("nothing selected here"), false));
    QVERIFY(primaryBehind("selected an hour ago"));
    if (!otherWindowInFront) {
      auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
      xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                          XCB_CURRENT_TIME);
      xcb_flush(x11->connection());
      QTest::qWait(100);
    }
    QVERIFY(X11Grab::selectionOwnedByOtherClient("PRIMARY"));
    QVERIFY(!X11Grab::selectionOwnedByFrontClient("PRIMARY"));
    QCOMPARE(grabber().axSelectedText(), Answer());
  }

  void primaryOfOursIsIgnored() {
    primaryOurs(QStringLiteral("text in our own window"));
    QCOMPARE(grabber().axSelectedText(), Answer());
  }

  void grabPrefersTheSelectionAndLeavesTheClipboard() {
    QProcess* owner = clipboardFromXclip("clipboard stays");
    QVERIFY(owner);
    QVERIFY(primaryInFront(QStringLiteral("  selected elsewhere \n")));
    const quint64 count = Clipboard::revision();
    const Outcome o = grab();
    QVERIFY(o.answered);
    QCOMPARE(o.answer, Answer(QStringLiteral("selected elsewhere")));
    QCOMPARE(Clipboard::revision(), count);
    QCOMPARE(owner->state(), QProcess::Running);  // xclip quits once it loses the clipboard
  }

  // The copy key reaches the focused window; the clipboard holds exactly what it held before.
  void copyRestoresTheClipboard_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("three formats") << "formats";
    QTest::newRow("plain text") << "text";
    QTest::newRow("empty") << "empty";
  }
  void copyRestoresTheClipboard() {
    QFETCH(QString, before);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    {
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
    }
    auto file = [this](const QString& name, const QByteArray& bytes) {
      QFile f(dir.filePath(name));
      f.open(QIODevice::WriteOnly);
      f.write(bytes);
      return f.fileName();
    };
    if (before == u"formats") {
      const quint64 count = Clipboard::revision();
      QVERIFY(processes.start(
          BuildTree::bin(QStringLiteral(BREVIO_CLIP_HELPER)),
          {QStringLiteral("serve"), QStringLiteral("text/plain"), file("t", "kept text"), QStringLiteral("text/html"),
           file("h", "<i>kept</i>"), QStringLiteral("image/png"), file("p", png)},
          {}, true, true));
      QTRY_VERIFY(Clipboard::revision() != count);
    } else if (before == u"text") {
      QVERIFY(clipboardFromXclip("kept text"));
    } else {
      Clipboard::clear();
    }
    const Clipboard::Snapshot snapshot = Clipboard::readItems();
    QCOMPARE(snapshot.isEmpty(), before == u"empty");

    QVERIFY(copier(QStringLiteral("\n  copied line one\n  line two  \n"), true));
    const Outcome o = grab();
    QVERIFY(o.answered);
    QCOMPARE(o.answer, Answer(QStringLiteral("copied line one\n  line two")));

    QCOMPARE(Clipboard::readItems(), snapshot);
    if (before == u"empty") {
      QCOMPARE(readAs(QStringLiteral("TARGETS")), std::nullopt);
    } else {
      for (const auto& format : snapshot) QCOMPARE(readAs(format.mime), std::optional<QByteArray>(format.bytes));
      QCOMPARE(readAs(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>("kept text"));
    }
  }

  void imageOnlyCopyGivesNoneAndRestores() {
    QVERIFY(clipboardFromXclip("kept text"));
    const Clipboard::Snapshot snapshot = Clipboard::readItems();
    const QString title = QStringLiteral("brevio-image-copier");
    QVERIFY(processes.start(BuildTree::bin(QStringLiteral(BREVIO_CLIP_HELPER)), {QStringLiteral("imagecopier"), title},
                            {}, true, true));
    const QString window = ClipSupport::windowByTitle(title);
    QVERIFY(!window.isEmpty() && ClipSupport::focus(window));
    primaryOurs(QStringLiteral("ours"));
    const quint64 count = Clipboard::revision();
    const Outcome o = grab();
    QVERIFY(o.answered);
    QCOMPARE(o.answer, Answer());
    QVERIFY(Clipboard::revision() != count);  // the image did arrive
    QCOMPARE(Clipboard::readItems(), snapshot);
    QCOMPARE(readAs(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>("kept text"));
  }

  void nothingCopiedLeavesTheClipboardAlone() {
    QProcess* owner = clipboardFromXclip("untouched");
    QVERIFY(owner);
    QVERIFY(copier(QStringLiteral("nothing selected here"), false));
    const quint64 count = Clipboard::revision();
    const Outcome o = grab();
    QVERIFY(o.answered);
    QCOMPARE(o.answer, Answer());
    // Twelve polls of 25 ms, loosely.
    QVERIFY2(o.ms >= 250 && o.ms < 3000, qPrintable(QString::number(o.ms)));
    QCOMPARE(Clipboard::revision(), count);
    QCOMPARE(owner->state(), QProcess::Running);
    QCOMPARE(readAs(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>("untouched"));
  }

  void terminalGetsNoKey() {
    QProcess* owner = clipboardFromXclip("terminal test");
    QVERIFY(owner);
    primaryOurs(QStringLiteral("ours"));
    QProcess* term = processes.start(QStringLiteral("xterm"), {QStringLiteral("-title"), QStringLiteral("brevio-term"),
                                                               QStringLiteral("-e"), QStringLiteral("sleep 600")});
    QVERIFY(term);
    const QString window = ClipSupport::windowByTitle(QStringLiteral("brevio-term"));
    QVERIFY(!window.isEmpty());
    QVERIFY(ClipSupport::focus(window));
    const quint64 count = Clipboard::revision();
    const Outcome o = grab();
    QVERIFY(o.answered);
    QCOMPARE(o.answer, Answer());
    QTest::qWait(400);
    QCOMPARE(term->state(), QProcess::Running);               // Control-C would have ended the sleep, and xterm with it
    QVERIFY2(o.ms < 200, qPrintable(QString::number(o.ms)));  // no wait for a copy
    QCOMPARE(Clipboard::revision(), count);
    QCOMPARE(owner->state(), QProcess::Running);
  }

  void heldModifiersAreReleased() {
    QVERIFY(copier(QStringLiteral("copied despite Control+Alt"), true));
    const auto r = ClipSupport::run(QStringLiteral("xdotool"),
                                    {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("alt")});
    QCOMPARE(r.exitCode, 0);
    const Outcome o = grab();
    QVERIFY(o.answered);
    QCOMPARE(o.answer, Answer(QStringLiteral("copied despite Control+Alt")));
  }

  void grabsNeverOverlap() {
    QVERIFY(copier(QStringLiteral("nothing selected"), false));
    Outcome first, second;
    grabber().grab([&first](Answer a) {
      first.answered = true;
      first.answer = a;
    });
    QVERIFY(grabber().isBusy());
    QElapsedTimer timer;
    timer.start();
    grabber().grab([&second, &timer](Answer a) {
      second.answered = true;
      second.answer = a;
      second.ms = timer.elapsed();
    });
    QVERIFY(!second.answered);  // never before the call returns
    QTRY_VERIFY(second.answered);
    QCOMPARE(second.answer, Answer());
    QVERIFY2(second.ms < 100 && !first.answered, qPrintable(QString::number(second.ms)));
    QTRY_VERIFY(first.answered);
    QVERIFY(!grabber().isBusy());
  }

  void accessibleTextWindow() {
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) QSKIP("zenity is not installed");
    if (!AtSpiText::busExists())
      QSKIP("no accessibility bus: the session bus could not start org.a11y.Bus (at-spi-bus-launcher)");
    QFile text(dir.filePath(QStringLiteral("zenity.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("  Accessible words\nsecond line\n");
    text.close();
    QVERIFY(processes.start(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                                       QStringLiteral("--title=brevio-zenity"),
                                                       QStringLiteral("--filename=") + text.fileName()}));
    const QString window = ClipSupport::windowByTitle(QStringLiteral("brevio-zenity"));
    QVERIFY(!window.isEmpty());
    QVERIFY(ClipSupport::focus(window));
    ClipSupport::run(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    // The answer comes through AT-SPI2 itself, not through PRIMARY.
    QTRY_COMPARE_WITH_TIMEOUT(AtSpiText::focusedSelection(),
                              Answer(QStringLiteral("  Accessible words\nsecond line\n")), 10000);
    QCOMPARE(grabber().axSelectedText(), Answer(QStringLiteral("Accessible words\nsecond line")));
  }
};

int main(int argc, char** argv) {
  if (argc == 2 && qstrcmp(argv[1], "--ax-child") == 0) return axChild(argc, argv);
  QGuiApplication app(argc, argv);
  Jobs jobs;
  const std::unique_ptr<Platform::Desktop> desktop = Platform::Desktop::make(jobs);
  SelectionGrabber ownGrabber(*desktop);
  theGrabber = &ownGrabber;
  TestSelectionGrabber test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_selection_grabber.moc"
