#pragma once

// The shared state objects and their enumerations as QML types. Every view binds
// to the one AppState and the one ModelManager; QML never owns them.

#include <QJSEngine>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "model/ModelManager.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"
#include "summarize/Brevio.h"

class QQmlEngine;

struct AppStateSingleton {
  Q_GADGET
  QML_FOREIGN(AppState)
  QML_NAMED_ELEMENT(AppState)
  QML_SINGLETON

 public:
  static AppState* create(QQmlEngine*, QJSEngine*) {
    AppState* state = &AppState::shared();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
  }
};

struct ModelManagerSingleton {
  Q_GADGET
  QML_FOREIGN(ModelManager)
  QML_NAMED_ELEMENT(ModelManager)
  QML_SINGLETON

 public:
  static ModelManager* create(QQmlEngine*, QJSEngine*) {
    ModelManager* models = &ModelManager::shared();
    QJSEngine::setObjectOwnership(models, QJSEngine::CppOwnership);
    return models;
  }
};

// Brevio.SummaryMode.bullets, Brevio.SummaryLength.brief, … in QML.
namespace BrevioEnums {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Brevio)
QML_NAMED_ELEMENT(Brevio)
}  // namespace BrevioEnums

// ScreenGrab.Kind.window, … in QML.
namespace ScreenGrabEnums {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(ScreenGrab)
QML_NAMED_ELEMENT(ScreenGrab)
}  // namespace ScreenGrabEnums
