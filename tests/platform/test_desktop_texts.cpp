#include <QTest>

#include "platform/DesktopTexts.h"

using Platform::DesktopFamily;
using Platform::GlobalKey;
namespace Texts = Platform::DesktopTexts;

Q_DECLARE_METATYPE(Platform::DesktopFamily)
Q_DECLARE_METATYPE(Platform::GlobalKey::Status)

namespace {

const DesktopFamily allFamilies[] = {DesktopFamily::x11, DesktopFamily::wlroots, DesktopFamily::gnome,
                                     DesktopFamily::kde, DesktopFamily::otherWayland};
const GlobalKey::Status allStatuses[] = {GlobalKey::Status::registered, GlobalKey::Status::inUse,
                                         GlobalKey::Status::desktopOwned, GlobalKey::Status::unavailable,
                                         GlobalKey::Status::declined};

}  // namespace

class DesktopTextsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void familyFromTheSession_data() {
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QString>("currentDesktop");
    QTest::addColumn<DesktopFamily>("family");
    QTest::newRow("X11 under GNOME") << false << QStringLiteral("GNOME") << DesktopFamily::x11;
    QTest::newRow("X11, nothing set") << false << QString() << DesktopFamily::x11;
    QTest::newRow("sway") << true << QStringLiteral("sway") << DesktopFamily::wlroots;
    QTest::newRow("Hyprland") << true << QStringLiteral("Hyprland") << DesktopFamily::wlroots;
    QTest::newRow("Ubuntu's GNOME") << true << QStringLiteral("ubuntu:GNOME") << DesktopFamily::gnome;
    QTest::newRow("GNOME Classic") << true << QStringLiteral("GNOME-Classic:GNOME") << DesktopFamily::gnome;
    QTest::newRow("Plasma") << true << QStringLiteral("KDE") << DesktopFamily::kde;
    QTest::newRow("unknown compositor") << true << QStringLiteral("weston") << DesktopFamily::otherWayland;
    QTest::newRow("Wayland, nothing set") << true << QString() << DesktopFamily::otherWayland;
  }
  void familyFromTheSession() {
    QFETCH(bool, wayland);
    QFETCH(QString, currentDesktop);
    QFETCH(DesktopFamily, family);
    QCOMPARE(Platform::desktopFamily(wayland, currentDesktop), family);
  }

  // Nothing written for another system survives anywhere in the table.
  void noTextSpeaksOfMacOS() {
    QStringList all{Texts::offlinePromise()};
    for (DesktopFamily family : allFamilies) {
      for (GlobalKey::Status status : allStatuses) {
        all << Texts::hotkeyFooter(family, status, QString());
        all << Texts::hotkeyFooter(family, status, QStringLiteral("Super+B"));
      }
      all << Texts::captureNote(family) << Texts::captureFailure(family) << Texts::hotkeyFallback(family, true)
          << Texts::hotkeyFallback(family, false);
    }
    for (const QString& text : all) {
      QVERIFY2(!text.trimmed().isEmpty(), "an empty text");
      for (const char* mac :
           {"Mac", "Screen Recording", "Privacy & Security", "\u2303", "\u2325", "grant Accessibility"})
        QVERIFY2(!text.contains(QString::fromUtf8(mac)), qPrintable(text));
    }
  }

  // The same words on every desktop: "Keyboard shortcut", "text recognition", and no
  // capture tool named in the capture tab's help line.
  void theWordsAreTheSameEverywhere() {
    for (DesktopFamily family : allFamilies) {
      const QString note = Texts::captureNote(family);
      QVERIFY2(note.contains(u"text recognition"), qPrintable(note));
      for (const char* word : {"OCR", "grim", "slurp", "maim", "Spectacle", "gnome-screenshot"})
        QVERIFY2(!note.contains(QLatin1String(word)), qPrintable(note));
      for (GlobalKey::Status status : allStatuses) {
        const QString footer = Texts::hotkeyFooter(family, status, QString());
        QVERIFY2(footer.startsWith(u"Keyboard shortcut: ") && !footer.contains(u"Hotkey"), qPrintable(footer));
      }
    }
  }

  void footerNamesTheKeyAsPressedHere_data() {
    QTest::addColumn<DesktopFamily>("family");
    QTest::addColumn<GlobalKey::Status>("status");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("footer");
    const QString tail = QStringLiteral("  \u00b7  captures selection or window");
    QTest::newRow("X11, held") << DesktopFamily::x11 << GlobalKey::Status::registered << QStringLiteral("Ctrl+Alt+S")
                               << QStringLiteral("Keyboard shortcut: Ctrl+Alt+S") + tail;
    QTest::newRow("X11, taken") << DesktopFamily::x11 << GlobalKey::Status::inUse << QStringLiteral("Ctrl+Alt+S")
                                << QStringLiteral("Keyboard shortcut: Ctrl+Alt+S is in use by another program");
    QTest::newRow("sway, bound") << DesktopFamily::wlroots << GlobalKey::Status::desktopOwned
                                 << QStringLiteral("Mod4+B") << QStringLiteral("Keyboard shortcut: Mod4+B") + tail;
    QTest::newRow("GNOME, unbound")
        << DesktopFamily::gnome << GlobalKey::Status::desktopOwned << QString()
        << QStringLiteral(
               "Keyboard shortcut: add \u201cbrevio --hotkey\u201d in Settings \u2192 Keyboard \u2192 Shortcuts");
    QTest::newRow("GNOME, turned down in its window")
        << DesktopFamily::gnome << GlobalKey::Status::declined << QString()
        << QStringLiteral(
               "Keyboard shortcut: not allowed in the desktop\u2019s window; Brevio asks again when it next starts");
    QTest::newRow("none at all") << DesktopFamily::otherWayland << GlobalKey::Status::unavailable << QString()
                                 << QStringLiteral("Keyboard shortcut: not available on this desktop");
  }
  void footerNamesTheKeyAsPressedHere() {
    QFETCH(DesktopFamily, family);
    QFETCH(GlobalKey::Status, status);
    QFETCH(QString, shortcut);
    QFETCH(QString, footer);
    QCOMPARE(Texts::hotkeyFooter(family, status, shortcut), footer);
  }

  // The tray's tooltip gives the same line without what the key does.
  void theTooltipLineLeavesOutWhatTheKeyDoes() {
    QCOMPARE(Texts::hotkeyLine(GlobalKey::Status::registered, QStringLiteral("Ctrl+Alt+B")),
             QStringLiteral("Keyboard shortcut: Ctrl+Alt+B"));
    QCOMPARE(Texts::hotkeyLine(GlobalKey::Status::inUse, QStringLiteral("Ctrl+Alt+S")),
             QStringLiteral("Keyboard shortcut: Ctrl+Alt+S is in use by another program"));
  }

  // An unbound desktop-owned key tells where to bind it, in that desktop's terms.
  void unboundKeySaysWhereToBindIt() {
    for (DesktopFamily family : allFamilies) {
      const QString footer = Texts::hotkeyFooter(family, GlobalKey::Status::desktopOwned, QString());
      QVERIFY2(!footer.contains(QStringLiteral("Ctrl+Alt+S")), qPrintable(footer));
      if (family != DesktopFamily::kde)
        QVERIFY2(footer.contains(QStringLiteral("brevio --hotkey")), qPrintable(footer));
    }
  }

  void fallbackSaysWhySelectionCannotBeRead() {
    QCOMPARE(Texts::hotkeyFallback(DesktopFamily::x11, true),
             QStringLiteral("Select some text first, or copy it to the clipboard."));
    QVERIFY(Texts::hotkeyFallback(DesktopFamily::gnome, false).contains(QStringLiteral("accessibility bus")));
    QVERIFY(Texts::hotkeyFallback(DesktopFamily::x11, false).contains(QStringLiteral("XTest")));
  }
};

QTEST_APPLESS_MAIN(DesktopTextsTest)
#include "test_desktop_texts.moc"
