#pragma once

#include <QString>

#include "model/ModelManager.h"

// The tray icon's tooltip: the application's name, what it is doing (downloading
// the model with its percentage, summarizing or reading a source, ready), and the
// hot key's trouble when it has one.
namespace TrayToolTip {

struct Facts {
  ModelManager::Kind model = ModelManager::Kind::idle;
  double fraction = 0;
  bool working = false;
  QString status;         // AppState's status while working
  QString hotKeyTrouble;  // empty when the key works
};

QString text(const Facts& facts);

}  // namespace TrayToolTip
