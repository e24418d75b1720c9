#pragma once

#include <QDBusVariant>
#include <QObject>

// The desktop's light or dark preference: the Settings portal's
// org.freedesktop.appearance color-scheme, asked once at start (without waiting for
// the answer) and followed through the portal's SettingChanged signal. Main thread.
class ColorScheme : public QObject {
  Q_OBJECT

 public:
  enum class Preference { none, dark, light };

  // The portal's value: 0 no preference, 1 prefer dark, 2 prefer light.
  static Preference fromPortal(uint value);

  static ColorScheme& shared();

  // None until the portal has answered, and where there is no portal.
  Preference preference() const { return preference_; }

  // Asks the portal and subscribes to its changes; once, later calls do nothing.
  void start();

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void set(Preference value);
  Preference preference_ = Preference::none;
  bool started_ = false;
};
