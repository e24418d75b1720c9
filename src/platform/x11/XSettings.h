#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// The X settings manager's values (XSETTINGS: xfsettingsd, gsd-xsettings, …), through a
// display connection of our own: the theme name, followed as the manager changes it or
// another manager takes over. Main thread.
class XSettings : public QObject {
  Q_OBJECT

 public:
  // None without an X display.
  static std::unique_ptr<XSettings> connect();
  ~XSettings() override;

  // Net/ThemeName; empty while no manager runs or it publishes none.
  QString themeName() const { return theme; }

  // The string setting `name` in the manager's _XSETTINGS_SETTINGS property; empty when
  // the property is malformed or has no such string.
  static QString stringValue(const QByteArray& property, const QByteArray& name);

 Q_SIGNALS:
  void changed();

 private:
  struct Connection;
  explicit XSettings(std::unique_ptr<Connection> x);
  void readEvents();
  void watchOwner();
  void readTheme();
  std::unique_ptr<Connection> x;
  QString theme;
};
