// GNOME 48 and later on Wayland, in a headless gnome-shell with the real GlobalShortcuts
// portal (tests/support/with-gnome --portal): the hot key approved beforehand in GNOME's
// store and pressed through Mutter's remote-desktop API, keys the user chose instead of
// ours, the shortcut provider still starting when Brevio asks (as right after login), and
// GNOME's own "Add Keyboard Shortcuts" window answered with the keyboard, as a person
// does: accepted, accepted with other keys, and turned down.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

#include "../support/RemoteKeys.h"
// clang-format off
#include <atspi/atspi.h>
// clang-format on
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/gnome/GnomeDesktop.h"

namespace {

using Status = Platform::GlobalKey::Status;
constexpr quint32 ctrlAlt = HotKey::controlMask | HotKey::altMask;
constexpr quint32 shiftKey = 0xffe1, controlKey = 0xffe3, escapeKey = 0xff1b, altKey = 0xffe9, tabKey = 0xff09,
                  returnKey = 0xff0d;
const QString windowTitle = QStringLiteral("Add Keyboard Shortcuts");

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

QString gsettingsValue(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("gsettings"), arguments);
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString owned(gchar* text) {
  const QString copy = QString::fromUtf8(text);
  g_free(text);
  return copy;
}

// What the accessibility bus tells of the windows: keys typed before a window is up, or
// while another part of it has the focus, would go elsewhere.
const QString providerApp = QStringLiteral("gnome-control-center-global-shortcuts-provider");

bool anyBelow(AtspiAccessible* node, int depth, const std::function<bool(AtspiAccessible*)>& match) {
  if (match(node)) return true;
  const int children = depth < 40 ? atspi_accessible_get_child_count(node, nullptr) : 0;
  bool found = false;
  for (int i = 0; i < children && !found; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (!child) continue;
    found = anyBelow(child, depth + 1, match);
    g_object_unref(child);
  }
  return found;
}

// Whether the application named `app` has an element of `role` named `name` in `state`.
bool appHas(const QString& app, AtspiRole role, const QString& name, AtspiStateType state) {
  const auto match = [&](AtspiAccessible* node) {
    if (atspi_accessible_get_role(node, nullptr) != role || owned(atspi_accessible_get_name(node, nullptr)) != name)
      return false;
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool in = states && atspi_state_set_contains(states, state);
    if (states) g_object_unref(states);
    return in;
  };
  bool found = false;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const int apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < apps && !found; ++i) {
    AtspiAccessible* node = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!node) continue;
    if (owned(atspi_accessible_get_name(node, nullptr)) == app) found = anyBelow(node, 0, match);
    g_object_unref(node);
  }
  g_object_unref(desktop);
  return found;
}

bool approvalWindowShown() { return appHas(providerApp, ATSPI_ROLE_FRAME, windowTitle, ATSPI_STATE_SHOWING); }

// Ends the running shortcut provider (the bus starts it again on the next request) and
// waits until its name is gone.
bool stopShortcutProvider() {
  const QString provider = QStringLiteral("org.gnome.Settings.GlobalShortcutsProvider");
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  const QDBusReply<uint> pid = bus->servicePid(provider);
  if (!pid.isValid() || pid.value() == 0) return false;
  if (::kill(pid_t(pid.value()), SIGTERM) != 0) return false;
  return QTest::qWaitFor([&] { return !bus->isServiceRegistered(provider).value(); }, 10000);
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

  // Binds while `answer` works GNOME's window once it is up; `windowSeen` tells whether
  // it came, `answered` whether every step of the answer found what it looked for.
  Status bindAnswering(GnomeGlobalKey& key, const std::function<bool()>& answer, int& runs, bool& windowSeen,
                       bool& answered) {
    windowSeen = answered = false;
    QElapsedTimer waited;
    waited.start();
    QTimer watching;
    QObject::connect(&watching, &QTimer::timeout, [&] {
      if (!approvalWindowShown()) {
        if (waited.elapsed() > 30000) watching.stop();
        return;
      }
      watching.stop();
      windowSeen = true;
      QTest::qWait(300);       // the window takes the keyboard a moment after it shows
      keys.press({shiftKey});  // and with the first key, which goes nowhere
      answered = answer();
    });
    watching.start(100);
    return key.registerKey(HotKey::keySymS, ctrlAlt, [&runs] { ++runs; });
  }

  // Presses each chord in turn.
  std::function<bool()> typing(const QList<QList<quint32>>& chords) {
    return [this, chords] {
      for (const QList<quint32>& chord : chords) {
        keys.press(chord);
        QTest::qWait(150);
      }
      return true;
    };
  }

  // Tab until the element of `role` named `name` in the window has the focus.
  bool tabTo(AtspiRole role, const QString& name) {
    for (int tab = 0; tab < 10; ++tab) {
      if (QTest::qWaitFor([&] { return appHas(providerApp, role, name, ATSPI_STATE_FOCUSED); }, 500)) return true;
      keys.press({tabKey});
    }
    return false;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(Portal::GlobalShortcut::isOffered());
    QVERIFY(atspi_init() >= 0);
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

  // As right after login, when Brevio starts with the session: GNOME's shortcut provider
  // is started by the first request and answers it as a refusal until it is ready. The
  // hot key is bound all the same, and no refusal is said.
  void aShortcutProviderStillStartingIsWaitedFor() {
    approveBeforehand(QStringLiteral("<Control><Alt>s"));
    QVERIFY(stopShortcutProvider());
    int runs = 0;
    GnomeGlobalKey key;
    QCOMPARE(key.registerKey(HotKey::keySymS, ctrlAlt, [&] { ++runs; }), Status::registered);
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    QVERIFY(pressUntilRun({0xffe3, 0xffe9, 0x73}, runs));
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

  // Alt+A is the window's Add button (its mnemonic): the shortcut is bound as asked for,
  // stored as GNOME's settings show it, and the keys run it.
  void theWindowAcceptedWithTheKeyboardBindsTheShortcut() {
    int runs = 0;
    bool windowSeen = false, answered = false;
    GnomeGlobalKey key;
    QCOMPARE(bindAnswering(key, typing({{altKey, 0x61}}), runs, windowSeen, answered), Status::registered);
    QVERIFY(windowSeen);
    QVERIFY(key.askedUser());
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+S"));
    const QString stored = gsettingsValue({QStringLiteral("get"), appStore, QStringLiteral("shortcuts")});
    QVERIFY2(stored.contains(QStringLiteral("'summarize'")) && stored.contains(QStringLiteral("<Control><Alt>s")) &&
                 stored.contains(QStringLiteral("Summarize the selection")),
             qPrintable(stored));
    QVERIFY(pressUntilRun({0xffe3, 0xffe9, 0x73}, runs));
  }

  // The user changes the keys in the window: the shortcut's row opens GNOME's "Set
  // Shortcut" editor, the shell asks once whether it may take the keyboard's shortcuts
  // meanwhile, the new keys are pressed, Alt+S sets them and Alt+A adds the shortcut.
  void keysChangedInTheWindowAreShownAndRun() {
    const auto changing = [this] {
      if (!tabTo(ATSPI_ROLE_LIST_ITEM, QStringLiteral("Summarize the selection"))) return false;
      keys.press({returnKey});
      if (!QTest::qWaitFor(
              [] {
                return appHas(QStringLiteral("gnome-shell"), ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("Allow"),
                              ATSPI_STATE_SHOWING);
              },
              10000))
        return false;
      keys.press({returnKey});  // Allow, the shell dialog's default
      if (!QTest::qWaitFor(
              [] {
                return appHas(providerApp, ATSPI_ROLE_DIALOG, QStringLiteral("Set Shortcut"), ATSPI_STATE_SHOWING);
              },
              10000))
        return false;
      QTest::qWait(500);
      keys.press({controlKey, altKey, 0x62});  // Control, Alt, b
      QTest::qWait(500);
      keys.press({altKey, 0x73});  // Set
      if (!tabTo(ATSPI_ROLE_LIST_ITEM, QStringLiteral("Summarize the selection"))) return false;
      keys.press({altKey, 0x61});  // Add
      return true;
    };
    int runs = 0;
    bool windowSeen = false, answered = false;
    GnomeGlobalKey key;
    QCOMPARE(bindAnswering(key, changing, runs, windowSeen, answered), Status::registered);
    QVERIFY(windowSeen);
    QVERIFY(answered);
    QCOMPARE(key.shortcutText(), QStringLiteral("Ctrl+Alt+B"));
    QCOMPARE(Platform::DesktopTexts::hotkeyLine(Status::registered, key.shortcutText()),
             QStringLiteral("Keyboard shortcut: Ctrl+Alt+B"));
    QVERIFY(pressUntilRun({controlKey, altKey, 0x62}, runs));
    keys.press({controlKey, altKey, 0x73});  // ours no longer runs it
    QTest::qWait(500);
    QCOMPARE(runs, 2);
  }

  void theWindowTurnedDownIsSaid() {
    int runs = 0;
    bool windowSeen = false, answered = false;
    GnomeGlobalKey key;
    // Escape: the window's Cancel
    QCOMPARE(bindAnswering(key, typing({{escapeKey}}), runs, windowSeen, answered), Status::declined);
    QVERIFY(windowSeen);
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
