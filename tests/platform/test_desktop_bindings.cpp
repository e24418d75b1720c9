// The user's own window-manager bindings of `brevio --hotkey`, read as IceWM, openbox and
// i3 write them, and shown as people write keys; other bindings and lookalikes are not ours.
#include <QTest>

#include "platform/x11/DesktopBindings.h"

class TestDesktopBindings : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readsTheBinding_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");  // "" for none
    QTest::newRow("IceWM") << "icewm"
                           << "key \"Alt+Ctrl+s\" xdg-open x\nkey \"Super+b\"   brevio --hotkey\n"
                           << "Super+B";
    QTest::newRow("IceWM, full path") << "icewm"
                                      << "key \"Ctrl+Shift+F7\" /usr/bin/brevio --hotkey"
                                      << "Ctrl+Shift+F7";
    QTest::newRow("IceWM, another program") << "icewm"
                                            << "key \"Super+b\" brevio-cli summarize\n"
                                            << "";
    QTest::newRow("IceWM, commented") << "icewm"
                                      << "# key \"Super+b\" brevio --hotkey\n"
                                      << "";
    QTest::newRow("openbox") << "openbox"
                             << "<keyboard><keybind key=\"W-b\">\n  <action name=\"Execute\">\n"
                                "    <command>brevio --hotkey</command>\n  </action>\n</keybind></keyboard>"
                             << "Super+B";
    QTest::newRow("openbox, execute and C-A") << "openbox"
                                              << "<keybind key=\"C-A-j\"><action name=\"Execute\"><execute>brevio "
                                                 "--hotkey</execute></action></keybind>"
                                              << "Ctrl+Alt+J";
    QTest::newRow("openbox, other keybinds first") << "openbox"
                                                   << "<keybind key=\"C-A-t\"><action name=\"Execute\"><command>xterm"
                                                      "</command></action></keybind>"
                                                   << "";
    QTest::newRow("i3 with a variable") << "i3"
                                        << "set $mod Mod4\nbindsym $mod+Shift+b exec --no-startup-id brevio --hotkey\n"
                                        << "Shift+Super+B";
    QTest::newRow("i3, another exec") << "i3"
                                      << "bindsym Mod1+b exec firefox\n"
                                      << "";
  }
  void readsTheBinding() {
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, key);
    const std::optional<QString> found = format == u"icewm"     ? DesktopBindings::fromIceWmKeys(text)
                                         : format == u"openbox" ? DesktopBindings::fromOpenboxRc(text)
                                                                : DesktopBindings::fromI3Config(text);
    QCOMPARE(found.value_or(QString()), key);
  }
};

QTEST_APPLESS_MAIN(TestDesktopBindings)
#include "test_desktop_bindings.moc"
