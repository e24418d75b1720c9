#include "app/StartAtLogin.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "core/AppError.h"
#include "platform/Autostart.h"

namespace StartAtLogin {

QAction* addTo(QMenu& menu, QSystemTrayIcon* tray) {
  QAction* item = menu.addAction(QStringLiteral("Start at login"));
  item->setCheckable(true);
  item->setChecked(Autostart::isEnabled());
  // The entry may have changed outside: the desktop's settings, another instance, the user.
  QObject::connect(&menu, &QMenu::aboutToShow, item, [item] { item->setChecked(Autostart::isEnabled()); });
  QObject::connect(item, &QAction::triggered, item, [item, tray](bool wanted) {
    try {
      Autostart::setEnabled(wanted, QCoreApplication::applicationFilePath());
    } catch (const AppError& error) {
      if (tray) tray->showMessage(QStringLiteral("Brevio"), error.message, QSystemTrayIcon::Warning);
    }
    item->setChecked(Autostart::isEnabled());
  });
  return item;
}

}  // namespace StartAtLogin
