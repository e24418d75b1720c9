#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class XSettings;

// The desktop's light or dark preference, from the first source that states one, in this
// order: the Settings portal's org.freedesktop.appearance color-scheme (asked at start
// without waiting for the answer); the X settings manager's theme name (Xfce sets dark
// this way only); gtk-application-prefer-dark-theme in GTK's settings.ini; KDE's colour
// scheme in kdeglobals. Each is followed live: the portal's SettingChanged signal, the X
// settings manager's changes, and the files as they are written. Main thread.
class ColorScheme : public QObject {
  Q_OBJECT

 public:
  enum class Preference { none, dark, light };

  ColorScheme();
  ~ColorScheme() override;

  // The portal's value: 0 no preference, 1 prefer dark, 2 prefer light.
  static Preference fromPortal(uint value);
  // A theme's name ("Adwaita-dark", "Breeze Dark"): dark when it says so, else light;
  // none for no name.
  static Preference fromThemeName(const QString& name);
  // GTK's settings.ini text: its gtk-application-prefer-dark-theme, none without one.
  static Preference fromGtkSettings(const QString& text);
  // kdeglobals' text: the colour scheme's name, else its window background; none without either.
  static Preference fromKdeGlobals(const QString& text);

  // None until a source has answered, and where none states a preference.
  Preference preference() const { return preference_; }

  // Asks the sources and follows their changes; once, later calls do nothing.
  void start();

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void settingChanged(const QDBusMessage& message);

 private:
  void decide();
  void watchFiles();
  Preference preference_ = Preference::none;
  Preference portal_ = Preference::none;
  bool started_ = false;
  std::unique_ptr<XSettings> xsettings_;
  QFileSystemWatcher* files_ = nullptr;
};
