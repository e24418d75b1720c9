// The colours follow the desktop's light or dark preference: a stand-in for the
// Settings portal on a private session bus answers color-scheme and changes it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTest>

#include "platform/ColorScheme.h"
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

  QDBusConnection portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
  FakeSettings fake;

  void change(const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settings, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QVERIFY(portal.send(signal));
  }

 private Q_SLOTS:
  void initTestCase() {
    if (!portal.isConnected()) QSKIP("no session bus");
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
    Ui::followDesktopTheme();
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
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestColorScheme test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_color_scheme.moc"
