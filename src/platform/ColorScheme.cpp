#include "platform/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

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

ColorScheme& ColorScheme::shared() {
  static ColorScheme* scheme = new ColorScheme();
  return *scheme;
}

void ColorScheme::start() {
  if (started_) return;
  started_ = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
              SLOT(settingChanged(QString, QString, QDBusVariant)));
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
    if (ok) set(fromPortal(scheme));
  });
}

void ColorScheme::settingChanged(const QString& changedGroup, const QString& changedKey, const QDBusVariant& value) {
  if (changedGroup != group || changedKey != key) return;
  bool ok = false;
  const uint scheme = unwrapped(value.variant()).toUInt(&ok);
  if (ok) set(fromPortal(scheme));
}

void ColorScheme::set(Preference value) {
  if (value == preference_) return;
  preference_ = value;
  Q_EMIT changed();
}
