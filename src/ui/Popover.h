#pragma once

#include <QUrl>

class AppState;
class ColorScheme;
class ModelManager;
class QQmlEngine;

// Entry points for hosting the popover's content: Ui::setUp() once, after the
// application object and before any view; then an engine given its state objects
// (prepareEngine) shows contentViewUrl(). Every view binds to the AppState and the
// ModelManager its engine was given.
namespace Ui {

// The fixed size of the popover's content.
inline constexpr int popoverWidth = 460;
inline constexpr int popoverHeight = 640;

// "qrc:/Brevio/UI/ContentView.qml": the root view.
QUrl contentViewUrl();

// The software renderer, the Qt Quick Controls style (Fusion), the icon theme and the
// light colours; call once before the first window or engine.
void setUp();
// From then on the colours follow the desktop's light or dark preference (the application).
void followDesktopTheme(ColorScheme& desktop);

// Gives an engine that shows these views its state objects (the QML singletons
// AppState and ModelManager answer them) and the icon provider; createPopoverWindow
// does it. Both objects outlive the engine.
void prepareEngine(QQmlEngine* engine, AppState& state, ModelManager& models);

// The state objects prepareEngine gave `engine`; none for an engine not prepared.
AppState* appState(const QQmlEngine* engine);
ModelManager* modelManager(const QQmlEngine* engine);

}  // namespace Ui
