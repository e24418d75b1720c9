#include "ui/Popover.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "model/ModelManager.h"
#include "state/AppState.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

// The QML module is static: its plugin is linked in and imported here, so
// whoever uses these entry points has the module without further set-up.
Q_IMPORT_QML_PLUGIN(Brevio_UIPlugin)

namespace Ui {

QUrl contentViewUrl() { return QUrl(QStringLiteral("qrc:/Brevio/UI/ContentView.qml")); }

void setUp() {
  // Qt Quick's own software renderer, as the view tests and screenshots use: the window is
  // small and mostly still, and an OpenGL driver (llvmpipe alone keeps 70 MB of LLVM
  // resident) would stay in the tray process for the rest of its run once the window has
  // shown. A renderer the user names in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  Icons::setUpTheme();
  Theme::apply(false);
}

void followDesktopTheme(ColorScheme& desktop) { Theme::followDesktop(desktop); }

namespace {
constexpr const char* stateProperty = "brevioAppState";
constexpr const char* modelsProperty = "brevioModelManager";
}  // namespace

void prepareEngine(QQmlEngine* engine, AppState& state, ModelManager& models) {
  engine->setProperty(stateProperty, QVariant::fromValue(static_cast<QObject*>(&state)));
  engine->setProperty(modelsProperty, QVariant::fromValue(static_cast<QObject*>(&models)));
  if (!engine->imageProvider(QStringLiteral("icon")))
    engine->addImageProvider(QStringLiteral("icon"), new Icons::Provider());
}

AppState* appState(const QQmlEngine* engine) {
  return qobject_cast<AppState*>(engine->property(stateProperty).value<QObject*>());
}

ModelManager* modelManager(const QQmlEngine* engine) {
  return qobject_cast<ModelManager*>(engine->property(modelsProperty).value<QObject*>());
}

}  // namespace Ui
