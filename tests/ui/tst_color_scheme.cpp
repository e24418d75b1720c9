// The colours follow the desktop's light or dark preference: a stand-in for the
// Settings portal on a private session bus answers color-scheme and changes it; where it
// states none, Xfce's settings manager (xfsettingsd, over XSETTINGS), GTK's settings.ini
// and KDE's kdeglobals decide, in that order, each followed as it changes.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "platform/ColorScheme.h"
#include "platform/x11/XSettings.h"
#include "ui/Popover.h"
#include "ui/Theme.h"

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");

// The portal's Settings interface, as xdg-desktop-portal 1.16 has it: Read answers a
// variant holding a variant.
class FakeSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  uint scheme = 0;
  int reads = 0;

 public Q_SLOTS:
  QDBusVariant Read(const QString& group, const QString& key) {
    ++reads;
    if (group == u"org.freedesktop.appearance" && key == u"color-scheme")
      return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
  }
};

}  // namespace

class TestColorScheme : public QObject {
  Q_OBJECT

  // The application's scheme: the colours follow it from the first test that starts it on.
  ColorScheme scheme;

  QDBusConnection portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
  FakeSettings fake;

  void change(const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settings, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QVERIFY(portal.send(signal));
  }

 private Q_SLOTS:
  static void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  static QString config(const QString& name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name;
  }

  void initTestCase() {
    QVERIFY2(portal.isConnected(), "no session bus");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "no X display");
    QVERIFY(portal.registerObject(portalPath, &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
  }

  void portalValues_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("preference");
    QTest::newRow("no preference") << 0u << int(ColorScheme::Preference::none);
    QTest::newRow("prefer dark") << 1u << int(ColorScheme::Preference::dark);
    QTest::newRow("prefer light") << 2u << int(ColorScheme::Preference::light);
    QTest::newRow("unknown") << 7u << int(ColorScheme::Preference::none);
  }
  void portalValues() {
    QFETCH(uint, value);
    QFETCH(int, preference);
    QCOMPARE(int(ColorScheme::fromPortal(value)), preference);
  }

  void readAtStartThenFollowed() {
    fake.scheme = 1;
    Ui::setUp();
    Theme theme;
    QVERIFY(!theme.dark());
    Ui::followDesktopTheme(scheme);
    QTRY_VERIFY(theme.dark());
    QCOMPARE(fake.reads, 1);

    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    QTRY_VERIFY(!theme.dark());
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    QTRY_VERIFY(theme.dark());
    // Another setting changing leaves the colours as they are.
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2u);
    change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2u);
    QTest::qWait(200);
    QVERIFY(theme.dark());
    // No preference: the platform theme's own palette decides (light here).
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
    QTRY_VERIFY(!theme.dark());
  }

  void namesAndFiles_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("preference");
    using P = ColorScheme::Preference;
    QTest::newRow("theme Adwaita-dark") << "theme"
                                        << "Adwaita-dark" << int(P::dark);
    QTest::newRow("theme Arc-Dark") << "theme"
                                    << "Arc-Dark" << int(P::dark);
    QTest::newRow("theme Greybird") << "theme"
                                    << "Greybird" << int(P::light);
    QTest::newRow("no theme") << "theme"
                              << "" << int(P::none);
    QTest::newRow("gtk prefers dark") << "gtk"
                                      << "[Settings]\ngtk-application-prefer-dark-theme = true\n"
                                      << int(P::dark);
    QTest::newRow("gtk 0") << "gtk"
                           << "[Settings]\ngtk-application-prefer-dark-theme=0\n"
                           << int(P::light);
    QTest::newRow("gtk other section") << "gtk"
                                       << "[Other]\ngtk-application-prefer-dark-theme=1\n"
                                       << int(P::none);
    QTest::newRow("gtk silent") << "gtk"
                                << "[Settings]\ngtk-theme-name=Adwaita\n"
                                << int(P::none);
    QTest::newRow("kde BreezeDark") << "kde"
                                    << "[General]\nColorScheme=BreezeDark\n"
                                    << int(P::dark);
    QTest::newRow("kde Breeze") << "kde"
                                << "[General]\nColorScheme=BreezeLight\n"
                                << int(P::light);
    QTest::newRow("kde background only") << "kde"
                                         << "[Colors:Window]\nBackgroundNormal=32,35,38\n"
                                         << int(P::dark);
    QTest::newRow("kde nothing") << "kde"
                                 << "[KDE]\nSingleClick=false\n"
                                 << int(P::none);
  }
  void namesAndFiles() {
    QFETCH(QString, source);
    QFETCH(QString, text);
    QFETCH(int, preference);
    const ColorScheme::Preference got = source == u"theme" ? ColorScheme::fromThemeName(text)
                                        : source == u"gtk" ? ColorScheme::fromGtkSettings(text)
                                                           : ColorScheme::fromKdeGlobals(text);
    QCOMPARE(int(got), preference);
  }

  // The settings manager's property, big- and little-endian, and cut short anywhere: the
  // name where it is whole, nothing (and no read past the end) where it is not.
  void xsettingsProperty() {
    for (const bool big : {false, true}) {
      auto card16 = [big](QByteArray& out, quint16 v) {
        out.append(char(big ? v >> 8 : v & 0xff)).append(char(big ? v & 0xff : v >> 8));
      };
      auto card32 = [big, card16](QByteArray& out, quint32 v) {
        card16(out, quint16(big ? v >> 16 : v & 0xffff));
        card16(out, quint16(big ? v & 0xffff : v >> 16));
      };
      auto name = [card16](QByteArray& out, int type, const QByteArray& n) {
        out.append(char(type)).append('\0');
        card16(out, quint16(n.size()));
        out.append(n).append(QByteArray((4 - n.size() % 4) % 4, '\0'));
      };
      QByteArray p;
      p.append(char(big ? 1 : 0)).append(3, '\0');
      card32(p, 7);
      card32(p, 3);
      name(p, 0, "Net/DoubleClickTime");
      card32(p, 1);
      card32(p, 400);
      name(p, 2, "Gtk/Colour");
      card32(p, 1);
      p.append(8, '\x7f');
      name(p, 1, "Net/ThemeName");
      card32(p, 1);
      card32(p, 12);
      p.append("Adwaita-dark");
      QCOMPARE(XSettings::stringValue(p, "Net/ThemeName"), QStringLiteral("Adwaita-dark"));
      QCOMPARE(XSettings::stringValue(p, "Net/IconThemeName"), QString());
      for (qsizetype cut = 0; cut < p.size(); ++cut)
        QCOMPARE(XSettings::stringValue(p.left(cut), "Net/ThemeName"), QString());
    }
  }

  // With no portal preference the files decide, settings.ini before kdeglobals, followed as
  // they are written, replaced and removed.
  void theFilesDecideWithoutThePortal() {
    Theme theme;
    QVERIFY(!theme.dark());
    write(config(QStringLiteral("kdeglobals")), "[General]\nColorScheme=BreezeDark\n");
    QTRY_VERIFY(theme.dark());
    write(config(QStringLiteral("gtk-3.0/settings.ini")), "[Settings]\ngtk-application-prefer-dark-theme=false\n");
    QTRY_VERIFY(!theme.dark());
    write(config(QStringLiteral("gtk-3.0/settings.ini")), "[Settings]\ngtk-application-prefer-dark-theme=true\n");
    QTRY_VERIFY(theme.dark());
    // The portal, when it states a preference, comes first.
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    QTRY_VERIFY(!theme.dark());
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
    QTRY_VERIFY(theme.dark());
    QVERIFY(QFile::remove(config(QStringLiteral("gtk-3.0/settings.ini"))));
    QTest::qWait(300);
    QVERIFY(theme.dark());  // kdeglobals still says dark
    QVERIFY(QFile::remove(config(QStringLiteral("kdeglobals"))));
    QTRY_VERIFY(!theme.dark());
  }

  // Xfce 4.18 sets dark only through its settings manager's theme name: followed live, and
  // read by a colour scheme that starts afterwards (as after a restart).
  void xfcesThemeNameOverXSettings() {
    write(config(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xsettings.xml")),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xsettings\" version=\"1.0\">\n"
          "  <property name=\"Net\" type=\"empty\">\n"
          "    <property name=\"ThemeName\" type=\"string\" value=\"Adwaita-dark\"/>\n"
          "  </property>\n</channel>\n");
    Theme theme;
    QVERIFY(!theme.dark());
    QProcess xfsettingsd;
    xfsettingsd.setStandardOutputFile(QProcess::nullDevice());
    xfsettingsd.setStandardErrorFile(QProcess::nullDevice());
    xfsettingsd.start(QStringLiteral("xfsettingsd"), {QStringLiteral("--disable-wm-check")});
    QVERIFY(xfsettingsd.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(theme.dark(), 15000);
    {
      ColorScheme afterRestart;
      afterRestart.start();
      QTRY_COMPARE(int(afterRestart.preference()), int(ColorScheme::Preference::dark));
    }
    QCOMPARE(QProcess::execute(QStringLiteral("xfconf-query"),
                               {"-c", "xsettings", "-p", "/Net/ThemeName", "-s", "Greybird"}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(!theme.dark(), 10000);
    QCOMPARE(QProcess::execute(QStringLiteral("xfconf-query"),
                               {"-c", "xsettings", "-p", "/Net/ThemeName", "-s", "Adwaita-dark"}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(theme.dark(), 10000);
    xfsettingsd.terminate();
    if (!xfsettingsd.waitForFinished(5000)) xfsettingsd.kill();
    xfsettingsd.waitForFinished();
    // No manager any more: nothing states a preference.
    QTRY_VERIFY_WITH_TIMEOUT(!theme.dark(), 10000);
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestColorScheme test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_color_scheme.moc"
