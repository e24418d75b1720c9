// The tray application end to end on GNOME 48 with the real GlobalShortcuts portal
// (tests/support/with-gnome --portal): started as a user starts it, with the keys the
// user approved in GNOME's store beforehand (other than ours), its footer and tooltip
// show them, and a real press of them through Mutter's remote-desktop API runs the
// hot key once, reading the text selected in a GTK editor.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../shell/ShellDriver.h"
#include "../support/RemoteKeys.h"
#include "../support/ShellProbe.h"
#include "BuildTree.h"
#include "platform/DesktopTexts.h"

namespace {

using Status = Platform::GlobalKey::Status;
constexpr quint32 controlKey = 0xffe3, altKey = 0xffe9, escapeKey = 0xff1b;

const QString store = QStringLiteral("org.gnome.settings-daemon.global-shortcuts");
const QString appStore = store + QStringLiteral(
                                     ".application:/org/gnome/settings-daemon/global-shortcuts/"
                                     "org.brevio.Brevio/");

bool gsettings(const QStringList& arguments) { return ShellDriver::run(QStringLiteral("gsettings"), arguments) == 0; }

#define PORTAL_WAIT(driver, condition, timeoutMs) SHELL_WAIT_TELLING(driver, condition, timeoutMs, stateBrief)

const QString selectedWords = QStringLiteral("Harbour tolls rose sharply after the spring floods");

}  // namespace

class GnomeShellPortalTest : public QObject {
  Q_OBJECT

  RemoteKeys keys;
  ShellDriver driver;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(keys.start());
    keys.press({escapeKey});  // out of the overview the shell starts in
    // What GNOME's "Add Keyboard Shortcuts" window stores once the user has changed the
    // keys to Ctrl+Alt+B and added the shortcut.
    QVERIFY(gsettings(
        {QStringLiteral("set"), store, QStringLiteral("applications"), QStringLiteral("['org.brevio.Brevio']")}));
    QVERIFY(gsettings(
        {QStringLiteral("set"), appStore, QStringLiteral("shortcuts"),
         QStringLiteral(
             "[('summarize', {'shortcuts': <['<Control><Alt>b']>, 'description': <'Summarize the selection'>})]")}));
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
  }

  void theApprovedKeysAreShown() {
    PORTAL_WAIT(driver, field(p, "hotKeyStatus") == u"registered" && field(p, "hotKeyText") == u"Ctrl+Alt+B", 30000);
    // GNOME shows no tray here: the popover is up, saying how to get one, with the footer.
    const QString footer = Platform::DesktopTexts::hotkeyFooter(Platform::DesktopFamily::gnome, Status::registered,
                                                                QStringLiteral("Ctrl+Alt+B"));
    PORTAL_WAIT(driver, showsText(p, footer), 15000);
    QVERIFY(footer.startsWith(QStringLiteral("Keyboard shortcut: Ctrl+Alt+B")));
    // The desktop asked the user for these keys: the tooltip names them too.
    QVERIFY2(driver.probe()[u"tray"][u"toolTip"].toString().contains(QStringLiteral("Keyboard shortcut: Ctrl+Alt+B")),
             qPrintable(stateBrief(driver.probe())));
    QDir().mkpath(BuildTree::path(QStringLiteral(BREVIO_SHELL_SCREENSHOTS)));
    ShellDriver::run(
        QStringLiteral("gnome-screenshot"),
        {QStringLiteral("-f"), BuildTree::path(QStringLiteral(BREVIO_SHELL_SCREENSHOTS "/gnome-portal-footer.png"))});
  }

  void aRealPressOfThemReadsTheSelectionOnce() {
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("words.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(selectedWords.toUtf8() + '\n');
    text.close();
    QProcess* editor = driver.startHelper(
        QStringLiteral("zenity"),
        {QStringLiteral("--text-info"), QStringLiteral("--editable"), QStringLiteral("--filename=") + text.fileName()});
    QVERIFY(editor->state() == QProcess::Running);
    // The editor takes the focus from the popover, which goes; then Control-A selects its text.
    PORTAL_WAIT(driver, hidden(p), 15000);
    QTest::qWait(500);
    keys.press({controlKey, 0x61});

    // A shortcut is grabbed a moment after it is bound: pressed until the flow has run.
    bool ran = false;
    for (int attempt = 0; attempt < 10 && !ran; ++attempt) {
      keys.press({controlKey, altKey, 0x62});  // Control_L, Alt_L, b
      ran = driver.waitFor(
          [](const QJsonObject& p) { return field(p, "sourceLabel") == u"Selected text" && flowEnded(p); }, 3000);
      if (!ran) keys.press({controlKey, 0x61});  // the selection again, should the first key have been lost
    }
    QVERIFY2(ran, qPrintable(stateBrief(driver.probe())));
    QCOMPARE(field(driver.probe(), "sourceText").trimmed(), selectedWords);
    // The flow ends with the popover in front.
    PORTAL_WAIT(driver, active(p) && finished(p), 20000);
    ShellDriver::run(
        QStringLiteral("gnome-screenshot"),
        {QStringLiteral("-f"), BuildTree::path(QStringLiteral(BREVIO_SHELL_SCREENSHOTS "/gnome-portal-hotkey.png"))});

    // Once per press: with the text the flow read cleared in the popover, nothing reads it again.
    keys.press({controlKey, 0x61});
    keys.press({0xffff});  // Delete
    PORTAL_WAIT(driver, field(p, "sourceText").isEmpty(), 5000);
    QTest::qWait(1500);
    QVERIFY2(field(driver.probe(), "sourceText").isEmpty() && flowEnded(driver.probe()),
             qPrintable(stateBrief(driver.probe())));
    // And the next press runs it again, in the editor the popover gave the focus back to
    // (its selection, or the window read, should the focus have cleared it).
    keys.press({escapeKey});
    PORTAL_WAIT(driver, hidden(p), 5000);
    QTest::qWait(300);
    keys.press({controlKey, altKey, 0x62});
    PORTAL_WAIT(driver, finished(p) && field(p, "sourceText").contains(u"Harbour tolls"), 30000);
  }
};

QTEST_GUILESS_MAIN(GnomeShellPortalTest)
#include "test_gnome_shell_portal.moc"
