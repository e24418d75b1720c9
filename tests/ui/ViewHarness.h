#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <atomic>
#include <memory>

class AppState;
class ModelManager;

// Drives the popover's QML views offscreen: one window showing ContentView,
// items found by object name, clicks, and the state objects put into a state.
namespace ViewHarness {

// Before the application object: the software renderer, so grabs work offscreen.
void configureBeforeApplication();
// After it: the style, the icon theme and the application's objects (gone with the
// application object).
void setUp();
// The objects setUp() made, as main() makes them; the views bind to these.
AppState& state();
ModelManager& models();

// A shown, exposed popover window with the root view loaded.
std::unique_ptr<QQuickWindow> createPopover();

// The first visible-tree item with this object name, or nullptr.
QQuickItem* find(QQuickWindow* window, const QString& objectName);
// Visible on screen: the item and all of its ancestors.
bool shown(QQuickItem* item);
// Shown and enabled (all ancestors too).
bool usable(QQuickItem* item);
QString text(QQuickItem* item);
void click(QQuickWindow* window, QQuickItem* item);
QPointF centre(QQuickItem* item);

// Stands in for the language model: counts the runs that reach it, streams a
// first piece of the answer and, while held, keeps them running.
class ModelStandIn {
 public:
  ModelStandIn();
  ~ModelStandIn();
  int runs() const { return *calls; }
  void hold();
  void release();

 private:
  struct Gate;
  std::shared_ptr<std::atomic<int>> calls;
  std::shared_ptr<Gate> gate;
};

// Every field of AppState at its start value; no run in progress; the engine call replaced by `generate`.
void resetAppState();
// Stops animations so grabs are deterministic.
void stopAnimations();

}  // namespace ViewHarness
