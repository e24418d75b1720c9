#include "platform/ColorScheme.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/x11/XSettings.h"

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");

// Settings.Read wraps the value in a variant, some versions in two.
QVariant unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// GTK 4 reads its own folder first, GTK 3 the other; the first that says decides.
QStringList gtkSettingsFiles() {
  return {configHome() + QStringLiteral("/gtk-4.0/settings.ini"),
          configHome() + QStringLiteral("/gtk-3.0/settings.ini")};
}
QString kdeGlobalsFile() { return configHome() + QStringLiteral("/kdeglobals"); }

QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(1 << 20));
}

// The value of `key` in the ini text's `group` section; none where it is absent.
std::optional<QString> iniValue(const QString& text, const QString& group, const QString& key) {
  QString section;
  for (const QString& raw : text.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      section = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    if (section != group) continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals > 0 && line.left(equals).trimmed() == key) return line.mid(equals + 1).trimmed();
  }
  return std::nullopt;
}

}  // namespace

ColorScheme::Preference ColorScheme::fromPortal(uint value) {
  switch (value) {
    case 1:
      return Preference::dark;
    case 2:
      return Preference::light;
    default:
      return Preference::none;
  }
}

ColorScheme::Preference ColorScheme::fromThemeName(const QString& name) {
  if (name.trimmed().isEmpty()) return Preference::none;
  return name.contains(u"dark", Qt::CaseInsensitive) ? Preference::dark : Preference::light;
}

ColorScheme::Preference ColorScheme::fromGtkSettings(const QString& text) {
  const auto value = iniValue(text, QStringLiteral("Settings"), QStringLiteral("gtk-application-prefer-dark-theme"));
  if (!value) return Preference::none;
  const QString v = value->toLower();
  if (v == u"1" || v == u"true" || v == u"yes") return Preference::dark;
  if (v == u"0" || v == u"false" || v == u"no") return Preference::light;
  return Preference::none;
}

ColorScheme::Preference ColorScheme::fromKdeGlobals(const QString& text) {
  if (const auto name = iniValue(text, QStringLiteral("General"), QStringLiteral("ColorScheme"));
      name && !name->isEmpty())
    return fromThemeName(*name);
  if (const auto background = iniValue(text, QStringLiteral("Colors:Window"), QStringLiteral("BackgroundNormal"))) {
    const QStringList rgb = background->split(u',');
    if (rgb.size() >= 3) {
      const QColor colour(rgb[0].trimmed().toInt(), rgb[1].trimmed().toInt(), rgb[2].trimmed().toInt());
      return colour.lightnessF() < 0.5 ? Preference::dark : Preference::light;
    }
  }
  return Preference::none;
}

ColorScheme::ColorScheme() = default;
ColorScheme::~ColorScheme() = default;

void ColorScheme::start() {
  if (started_) return;
  started_ = true;
  xsettings_ = XSettings::connect();
  if (xsettings_) connect(xsettings_.get(), &XSettings::changed, this, &ColorScheme::decide);
  watchFiles();
  decide();

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The whole message: a slot taking the arguments one by one is refused by this Qt.
  bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QDBusMessage)));
  QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
  read << group << key;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const QVariant value = unwrapped(reply.arguments().first());
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return;
    portal_ = fromPortal(scheme);
    decide();
  });
}

void ColorScheme::watchFiles() {
  files_ = new QFileSystemWatcher(this);
  // Editors and settings tools replace a file rather than write into it: the folders are
  // watched for that, the files for writes in place.
  auto rewatch = [this] {
    QStringList paths = gtkSettingsFiles() << kdeGlobalsFile() << configHome();
    for (const QString& file : QStringList(paths)) paths << QFileInfo(file).absolutePath();
    QStringList existing;
    for (const QString& p : paths)
      if (QFileInfo::exists(p) && !files_->files().contains(p) && !files_->directories().contains(p)) existing << p;
    if (!existing.isEmpty()) files_->addPaths(existing);
  };
  rewatch();
  auto changedOnDisk = [this, rewatch] {
    rewatch();
    decide();
  };
  connect(files_, &QFileSystemWatcher::fileChanged, this, changedOnDisk);
  connect(files_, &QFileSystemWatcher::directoryChanged, this, changedOnDisk);
}

void ColorScheme::settingChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 3 || arguments[0].toString() != group || arguments[1].toString() != key) return;
  bool ok = false;
  const uint scheme = unwrapped(arguments[2]).toUInt(&ok);
  if (!ok) return;
  portal_ = fromPortal(scheme);
  decide();
}

void ColorScheme::decide() {
  Preference value = portal_;
  if (value == Preference::none && xsettings_) value = fromThemeName(xsettings_->themeName());
  for (const QString& file : gtkSettingsFiles())
    if (value == Preference::none) value = fromGtkSettings(readAll(file));
  if (value == Preference::none) value = fromKdeGlobals(readAll(kdeGlobalsFile()));
  if (value == preference_) return;
  preference_ = value;
  Q_EMIT changed();
}
