#pragma once

// The state objects and their enumerations as QML types. Every view binds to the
// AppState and the ModelManager its engine was given (Ui::prepareEngine); QML never
// owns them.

#include <QtQml/qqmlregistration.h>

#include <QJSEngine>
#include <QObject>

#include "model/ModelManager.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"
#include "summarize/Brevio.h"
#include "ui/Popover.h"

class QQmlEngine;

struct AppStateSingleton {
  Q_GADGET
  QML_FOREIGN(AppState)
  QML_NAMED_ELEMENT(AppState)
  QML_SINGLETON

 public:
  static AppState* create(QQmlEngine* engine, QJSEngine*) {
    AppState* state = Ui::appState(engine);
    if (state) QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
  }
};

struct ModelManagerSingleton {
  Q_GADGET
  QML_FOREIGN(ModelManager)
  QML_NAMED_ELEMENT(ModelManager)
  QML_SINGLETON

 public:
  static ModelManager* create(QQmlEngine* engine, QJSEngine*) {
    ModelManager* models = Ui::modelManager(engine);
    if (models) QJSEngine::setObjectOwnership(models, QJSEngine::CppOwnership);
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
