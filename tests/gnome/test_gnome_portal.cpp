// GNOME 48 and later on Wayland, in a headless gnome-shell with the real GlobalShortcuts
// portal (tests/support/with-gnome --portal): the hot key approved beforehand in GNOME's
// store and pressed through Mutter's remote-desktop API, keys the user chose instead of
// ours, and GNOME's own "Add Keyboard Shortcuts" window turned down with the keyboard,
// as a person does.
#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "../support/RemoteKeys.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/gnome/GnomeDesktop.h"

namespace {

using Status = Platform::GlobalKey::Status;
constexpr quint32 ctrlAlt = HotKey::controlMask | HotKey::altMask;
constexpr quint32 shiftKey = 0xffe1, escapeKey = 0xff1b;

const QString store = QStringLiteral("org.gnome.settings-daemon.global-shortcuts");
const QString appStore = store + QStringLiteral(
                                     ".application:/org/gnome/settings-daemon/global-shortcuts/"
                                     "org.brevio.Brevio/");

bool gsettings(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("gsettings"), arguments);
  return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

// What GNOME's window stores once the user has added the shortcut with `accelerator`.
void approveBeforehand(const QString& accelerator) {
  QVERIFY(gsettings(
      {QStringLiteral("set"), store, QStringLiteral("applications"), QStringLiteral("['org.brevio.Brevio']")}));
  QVERIFY(
      gsettings({QStringLiteral("set"), appStore, QStringLiteral("shortcuts"),
                 QStringLiteral("[('summarize', {'shortcuts': <['%1']>, 'description': <'Summarize the selection'>})]")
                     .arg(accelerator)}));
}

void forgetApprovals() {
  gsettings({QStringLiteral("reset"), appStore, QStringLiteral("shortcuts")});
  gsettings({QStringLiteral("reset"), store, QStringLiteral("applications")});
}

}  // namespace

class GnomePortalTest : public QObject {
  Q_OBJECT

  RemoteKeys keys;

  // Presses `chord` until the action has run once more than `before` (a shortcut is
  // grabbed a moment after it is bound), then checks that one press runs it once.
  bool pressUntilRun(const QList<quint32>& chord, const int& runs) {
    const int before = runs;
    for (int attempt = 0; attempt < 20; ++attempt) {
      keys.press(chord);
      if (QTest::qWaitFor([&] { return runs > before; }, 500)) break;
    }
    if (runs != before + 1) return false;
    keys.press(chord);
    return QTest::qWaitFor([&] { return runs == before + 2; }, 3000) && (QTest::qWait(300), runs == before + 2);
  }

  // Binds while `answer` is typed into GNOME's window once it has come up.
  Status bindAnswering(GnomeGlobalKey& key, const QList<quint32>& answer, int& runs) {
    QTimer typing;
    typing.setSingleShot(true);
    QObject::connect(&typing, &QTimer::timeout, [&] {
      keys.press({shiftKey});  // the window takes the keyboard with the first key
      for (quint32 keySym : answer) {
        keys.press({keySym});
        QTest::qWait(150);
      }
    });
    typing.start(2500);
    return key.registerKey(HotKey::keySymS, ctrlAlt, [&runs] { ++runs; });
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(Portal::GlobalShortcut::isOffered());
    QVERIFY(keys.start());
    keys.press({escapeKey});  // out of the overview the shell starts in
  }

  void init() { forgetApprovals(); }

  void anApprovedShortcutRunsOnARealKeyPress() {
    approveBeforehand(QStringLiteral("<Control><Alt>s"));
    int runs = 0;
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [&] { ++runs; }), Status::registered);
    QVERIFY(key.askedUser());
    QVERIFY(!key.canBind());  // nothing to offer: the portal holds it
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    QCOMPARE(runs, 0);
    QVERIFY(pressUntilRun({0xffe3, 0xffe9, 0x73}, runs));  // Control_L, Alt_L, s
  }

  void keysTheUserChoseAreShownAndRun() {
    approveBeforehand(QStringLiteral("<Control><Alt>b"));
    int runs = 0;
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [&] { ++runs; }), Status::registered);
    const QString shown = key.shortcutText();
    QVERIFY2(shown.contains(u'B', Qt::CaseInsensitive) && !shown.endsWith(u's'), qPrintable(shown));
    QCOMPARE(Platform::DesktopTexts::hotkeyLine(Status::registered, shown),
             QStringLiteral("Keyboard shortcut: ") + shown);
    QVERIFY(pressUntilRun({0xffe3, 0xffe9, 0x62}, runs));  // Control_L, Alt_L, b
  }

  void theWindowTurnedDownIsSaid() {
    int runs = 0;
    GnomeGlobalKey key;
    QCOMPARE(bindAnswering(key, {escapeKey}, runs), Status::declined);  // Escape: the window's Cancel
    QCOMPARE(key.shortcutText(), QString());
    QCOMPARE(Platform::DesktopTexts::hotkeyFooter(Platform::DesktopFamily::gnome, Status::declined, QString()),
             QStringLiteral("Keyboard shortcut: not allowed in the desktop\u2019s window; Brevio asks again when it "
                            "next starts"));
    keys.press({0xffe3, 0xffe9, 0x73});
    QTest::qWait(500);
    QCOMPARE(runs, 0);
  }
};

QTEST_GUILESS_MAIN(GnomePortalTest)
#include "test_gnome_portal.moc"
