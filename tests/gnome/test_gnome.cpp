// GNOME on Wayland, in a headless gnome-shell: the custom shortcut Brevio offers
// (added, pressed through Mutter's remote-desktop API, removed; a taken combination and
// the user's own shortcuts left alone), captures through gnome-screenshot and the
// Screenshot portal, the hot key without a GlobalShortcuts portal, and the start
// without a tray.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtDBus>
#include <algorithm>

#include "../capture/WordMatch.h"
#include "../shell/ShellDriver.h"
#include "../support/CancelledCapture.h"
#include "../support/RemoteKeys.h"
#include "../support/TestApp.h"
#include "../support/WaitingCapture.h"
#include "BuildTree.h"
#include "core/AppError.h"
#include "platform/Desktop.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/gnome/GnomeDesktop.h"
#include "platform/wayland/gnome/GnomeKeybinding.h"
#include "platform/wayland/gnome/WlClipboard.h"
#include "sources/ScreenGrab.h"
#include "sources/SelectionGrabber.h"

namespace {

const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString customRoot = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

QString pressesFile() { return QDir::homePath() + QStringLiteral("/hotkey-presses"); }

int presses() {
  QFile file(pressesFile());
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return int(file.readAll().count('\n'));
}

// gsettings, a second client of the same store.
QString gsettings(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("gsettings"), arguments);
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString customSchema(const QString& name) {
  return mediaKeys + QStringLiteral(".custom-keybinding:") + customRoot + name + u'/';
}

// A shortcut the user made in Settings.
void addUserShortcut(const QString& name, const QString& title, const QString& command, const QString& binding) {
  gsettings({QStringLiteral("set"), customSchema(name), QStringLiteral("name"), title});
  gsettings({QStringLiteral("set"), customSchema(name), QStringLiteral("command"), command});
  gsettings({QStringLiteral("set"), customSchema(name), QStringLiteral("binding"), binding});
  gsettings({QStringLiteral("set"), mediaKeys, QStringLiteral("custom-keybindings"),
             QStringLiteral("['%1%2/']").arg(customRoot, name)});
}

QString customList() { return gsettings({QStringLiteral("get"), mediaKeys, QStringLiteral("custom-keybindings")}); }

void resetShortcuts() {
  gsettings({QStringLiteral("reset"), mediaKeys, QStringLiteral("custom-keybindings")});
  gsettings({QStringLiteral("reset"), QStringLiteral("org.gnome.desktop.wm.keybindings"),
             QStringLiteral("switch-to-workspace-1")});
}

// Presses the hot key until the shortcut fires once (the daemon grabs a new shortcut a
// moment after it appears). The daemon runs the command as a process of its own, which
// takes seconds to start on a loaded machine: each press waits longer for it than the one
// before, and once it has run, runs of presses still on their way are waited for, so the
// counts after it start at rest.
bool pressUntilRun(RemoteKeys& keys, int before) {
  for (int attempt = 0; attempt < 12; ++attempt) {
    keys.pressHotKey();
    if (!QTest::qWaitFor([&] { return presses() > before; }, std::min(500 * (attempt + 1), 3000))) continue;
    for (int last = presses(); QTest::qWaitFor([&] { return presses() != last; }, 2000);) last = presses();
    return true;
  }
  return false;
}

QStringList picturesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

const QString windowText = QStringLiteral("Quarterly revenue grew steadily across every northern region");

}  // namespace

class GnomeTest : public QObject {
  Q_OBJECT

  RemoteKeys keys;

 private Q_SLOTS:
  void initTestCase() {
    QCOMPARE((*theDesktop->desktop).name(), QStringLiteral("GNOME"));
    QVERIFY(keys.start());
    // The shell starts in the overview, where no window has the focus.
    keys.press({0xff1b});  // Escape
    QTest::qWait(300);
  }

  void init() { resetShortcuts(); }

  void acceleratorsAreComparedAndShownAsPeopleWriteThem_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<QString>("readable");
    QTest::newRow("ours") << "<Control><Alt>s"
                          << "<Alt><Control>S" << true << "Ctrl+Alt+S";
    QTest::newRow("primary") << "<Primary><Alt>s"
                             << "<Control><Alt>s" << true << "Ctrl+Alt+S";
    QTest::newRow("shift differs") << "<Shift><Control><Alt>s"
                                   << "<Control><Alt>s" << false << "Ctrl+Alt+Shift+S";
    QTest::newRow("super") << "<Super>b"
                           << "<Mod4>B" << true << "Super+B";
    QTest::newRow("named key") << "<Alt>Print"
                               << "<Alt>print" << true << "Alt+Print";
    QTest::newRow("empty") << ""
                           << "" << false << "";
  }
  void acceleratorsAreComparedAndShownAsPeopleWriteThem() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QFETCH(QString, readable);
    QCOMPARE(GnomeKeybinding::sameKeys(a, b), same);
    QCOMPARE(GnomeKeybinding::readable(a), readable);
  }

  void withoutAGlobalShortcutsPortalTheDesktopOwnsTheKey() {
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, HotKey::controlMask | HotKey::altMask, [] {}),
             Platform::GlobalKey::Status::desktopOwned);
    QVERIFY(key.canBind());
    QVERIFY(!key.isBound());
  }

  void theOfferedShortcutRunsTheHotKeyAndGoesAgain() {
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Terminal"), QStringLiteral("gnome-terminal"),
                    QStringLiteral("<Super>t"));
    const QString before = customList();
    GnomeGlobalKey key;
    QVERIFY(key.canBind());
    QCOMPARE(key.shortcutText(), QString());  // none runs Brevio yet
    const Platform::Support added = key.bind();
    QVERIFY2(added.available, qPrintable(added.message));
    QVERIFY(key.isBound());
    QVERIFY(key.isRemovable());  // the window keeps offering "Remove shortcut"
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    QCOMPARE(customList(), QStringLiteral("['%1custom0/', '%1brevio/']").arg(customRoot));
    QCOMPARE(gsettings({QStringLiteral("get"), customSchema(QStringLiteral("custom0")), QStringLiteral("binding")}),
             QStringLiteral("'<Super>t'"));

    // gnome-settings-daemon runs our command: this test program with --hotkey.
    QVERIFY(pressUntilRun(keys, 0));

    const Platform::Support removed = key.unbind();
    QVERIFY2(removed.available, qPrintable(removed.message));
    QVERIFY(!key.isBound());
    QVERIFY(!key.isRemovable());
    QCOMPARE(customList(), before);
    QCOMPARE(gsettings({QStringLiteral("get"), customSchema(QStringLiteral("brevio")), QStringLiteral("command")}),
             QStringLiteral("''"));
    QTest::qWait(500);  // the daemon lets the key go
    const int count = presses();
    keys.pressHotKey();
    QTest::qWait(700);
    QCOMPARE(presses(), count);
  }

  void aTakenCombinationIsNeverChanged_data() {
    QTest::addColumn<QString>("holder");
    QTest::newRow("a custom shortcut") << "Screenshot tool";
    QTest::newRow("a window-manager shortcut") << "Switch to workspace 1";
  }
  void aTakenCombinationIsNeverChanged() {
    QFETCH(QString, holder);
    if (holder == u"Screenshot tool")
      addUserShortcut(QStringLiteral("custom0"), holder, QStringLiteral("shot"), QStringLiteral("<Primary><Alt>S"));
    else
      gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.wm.keybindings"),
                 QStringLiteral("switch-to-workspace-1"), QStringLiteral("['<Control><Alt>s']")});
    const QString before = customList();
    GnomeGlobalKey key;
    const Platform::Support added = key.bind();
    QVERIFY(!added.available);
    QVERIFY2(added.message.contains(u"“" + holder + u"”"), qPrintable(added.message));
    QCOMPARE(customList(), before);
    QVERIFY(!key.isBound());
  }

  void aShortcutTheUserMadeStays() {
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Summarize"), QStringLiteral("brevio --hotkey"),
                    QStringLiteral("<Super>b"));
    GnomeGlobalKey key;
    QVERIFY(key.isBound());
    QVERIFY(!key.isRemovable());  // the user's own: no offer to remove it
    QCOMPARE(key.shortcutText(), QStringLiteral("Super+B"));
    QVERIFY(key.bind().available);  // in place already: nothing added
    const Platform::Support removed = key.unbind();
    QVERIFY(!removed.available);
    QVERIFY(removed.message.contains(u"Settings"));
    QCOMPARE(customList(), QStringLiteral("['%1custom0/']").arg(customRoot));
  }

  void capturesReadTheScreenAndTheFrontWindow_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<ScreenGrab::Kind>("kind");
    QTest::newRow("gnome-screenshot, screen") << "" << ScreenGrab::Kind::screen;
    QTest::newRow("gnome-screenshot, window") << "" << ScreenGrab::Kind::window;
    QTest::newRow("portal, screen") << "portal" << ScreenGrab::Kind::screen;
  }
  void capturesReadTheScreenAndTheFrontWindow() {
    QFETCH(QString, program);
    QFETCH(ScreenGrab::Kind, kind);
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(BuildTree::bin(QStringLiteral(CAPTURE_TEXT_WINDOW)),
                 {QStringLiteral("--point-size"), QStringLiteral("16"), windowText});
    QVERIFY(window.waitForReadyRead(15000));  // on screen
    QTest::qWait(400);                        // focused and painted
    CaptureStandIn standIn(program);
    const QStringList picturesBefore = picturesUnder(QDir::homePath());
    QString text;
    try {
      text = ScreenGrab::captureText(standIn.capture(), kind);
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    window.kill();
    window.waitForFinished();
    QVERIFY2(wordsRight(windowText, text) >= 0.8, qPrintable(text));
    // Neither our capture file nor the portal's picture stays behind.
    QVERIFY(QDir::temp().entryList({QStringLiteral("brevio-*")}).isEmpty());
    QCOMPARE(picturesUnder(QDir::homePath()), picturesBefore);
  }

  void textSelectedInAGtkEditorArrivesThroughAccessibility() {
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) QSKIP("zenity is not installed");
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("words.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("  Accessible words on GNOME\n");
    text.close();
    QProcess editor;
    editor.start(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                            QStringLiteral("--filename=") + text.fileName()});
    QVERIFY(editor.waitForStarted());
    SelectionGrabber grabber(*theDesktop->desktop);
    QVERIFY(grabber.canReadOtherApps());
    // Focused once it is on screen; then Control-A selects its text.
    const bool selected = QTest::qWaitFor(
        [&] {
          keys.press({0xffe3, 0x61});
          return QTest::qWaitFor([&] { return grabber.axSelectedText().has_value(); }, 300);
        },
        10000);
    const std::optional<QString> answer = grabber.axSelectedText();
    editor.kill();
    editor.waitForFinished();
    QVERIFY(selected);
    QCOMPARE(answer, std::optional<QString>(QStringLiteral("Accessible words on GNOME")));
  }

  void aPrimarySelectionNoWindowOwnsIsNeverTaken() {
    // Wayland does not say which client owns the primary selection: none is taken on a
    // guess, and no copy key can be sent, so the hot key goes on to the window capture.
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--primary"), QStringLiteral("left behind")});
    QVERIFY(copy.waitForFinished(5000));
    Platform::Selection& selection = (*theDesktop->desktop).selection();
    QCOMPARE(selection.frontPrimarySelection(), std::nullopt);
    QVERIFY(!selection.canPostCopyKey());
    QVERIFY((*theDesktop->desktop).capture().support(Platform::CaptureKind::window).available);
  }

  void theClipboardIsReachedWithoutFocus() {
    // No window of ours has the keyboard: Qt's clipboard sees nothing, wl-clipboard does.
    auto* clipboard = dynamic_cast<WlClipboard*>((*theDesktop->desktop).focuslessClipboard());
    QVERIFY(clipboard);
    QVERIFY(clipboard->isNeeded());
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("copied élsewhere")});
    QVERIFY(copy.waitForFinished(5000));
    const quint64 before = clipboard->revision();
    QCOMPARE(clipboard->readText(false), QStringLiteral("copied élsewhere"));
    bool hasText = false;
    for (const Clipboard::Format& format : clipboard->readItems(false))
      hasText |=
          format.mime == u"text/plain;charset=utf-8" && format.bytes == QStringLiteral("copied élsewhere").toUtf8();
    QVERIFY(hasText);

    clipboard->writeItems({{QStringLiteral("text/plain;charset=utf-8"), QByteArrayLiteral("put back")}});
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    QVERIFY(paste.waitForFinished(5000));
    QCOMPARE(paste.readAllStandardOutput(), QByteArrayLiteral("put back"));
    QCOMPARE(clipboard->revision(), before + 1);
    QCOMPARE(clipboard->revision(), before + 1);  // unchanged since
  }

  void anAreaSelectionRunsGnomeScreenshotAndMayBeCancelled() {
    const CancelledCapture capture = CancelledCapture::run(QStringLiteral("gnome-screenshot"));
    QCOMPARE(capture.message, QStringLiteral("Capture cancelled."));
    const QStringList& got = capture.arguments;
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.mid(0, 2), (QStringList{"-a", "-f"}));
    QVERIFY(got[2].startsWith(QDir::tempPath() + QStringLiteral("/brevio-")));
  }

  // After Select Area another screenshot leaves gnome-screenshot -a waiting for ever: Stop,
  // a new request, Quit and the pick's deadline each end the tool it started.
  void anInterruptedAreaPickEndsItsTool_data() {
    QTest::addColumn<WaitingCapture::Ending>("ending");
    QTest::newRow("Stop") << WaitingCapture::Ending::stop;
    QTest::newRow("a new request") << WaitingCapture::Ending::newRequest;
    QTest::newRow("Quit") << WaitingCapture::Ending::quit;
    QTest::newRow("the deadline") << WaitingCapture::Ending::deadline;
  }
  void anInterruptedAreaPickEndsItsTool() {
    QFETCH(WaitingCapture::Ending, ending);
    WaitingCapture capture(QStringLiteral("gnome-screenshot"));
    const QString fault = capture.run(ending);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  void withoutATrayThePopoverOpensAndSaysHowToGetOne() {
    ShellDriver driver;
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"popover"][u"visible"].toBool(), 15000);
    const QJsonObject p = driver.probe();
    QVERIFY(!p[u"tray"][u"available"].toBool());
    QCOMPARE(p[u"state"][u"errorMessage"].toString(), Platform::DesktopTexts::noTray(Platform::DesktopFamily::gnome));
    QDir().mkpath(BuildTree::path(QStringLiteral(BREVIO_SHELL_SCREENSHOTS)));
    QProcess::execute(
        QStringLiteral("gnome-screenshot"),
        {QStringLiteral("-f"), BuildTree::path(QStringLiteral(BREVIO_SHELL_SCREENSHOTS "/gnome-no-tray.png"))});
  }
};

int main(int argc, char** argv) {
  // What the custom shortcut runs: counts the press and ends.
  if (argc == 2 && qstrcmp(argv[1], "--hotkey") == 0) {
    QFile file(QDir::homePath() + QStringLiteral("/hotkey-presses"));
    return file.open(QIODevice::Append) && file.write("press\n") == 6 ? 0 : 1;
  }
  QGuiApplication app(argc, argv);
  TestApp graph;
  theApp = &graph;
  theDesktop = &graph;
  GnomeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_gnome.moc"
