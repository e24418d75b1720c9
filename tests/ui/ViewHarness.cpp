#include "ViewHarness.h"

#include <QAnimationDriver>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "TestApp.h"
#include "app/PopoverContent.h"
#include "app/PopoverWindow.h"
#include "model/ModelManager.h"
#include "state/AppState.h"
#include "ui/Popover.h"

namespace ViewHarness {

void configureBeforeApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

namespace {
TestApp* graph = nullptr;
}  // namespace

void setUp() {
  Ui::setUp();
  graph = new TestApp();
  qAddPostRoutine([] { delete std::exchange(graph, nullptr); });
}

AppState& state() { return graph->state; }
ModelManager& models() { return graph->models; }

std::unique_ptr<QQuickWindow> createPopover() {
  std::unique_ptr<PopoverWindow> window = PopoverContent::create(*graph->desktop, state(), models());
  if (window->status() != QQuickView::Ready) return nullptr;
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  return window;
}

namespace {
QQuickItem* findIn(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findIn(child, name)) return found;
  return nullptr;
}
}  // namespace

QQuickItem* find(QQuickWindow* window, const QString& objectName) { return findIn(window->contentItem(), objectName); }

bool shown(QQuickItem* item) {
  for (QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isVisible()) return false;
  return item != nullptr;
}

bool usable(QQuickItem* item) {
  if (!shown(item)) return false;
  for (QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isEnabled()) return false;
  return true;
}

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

void click(QQuickWindow* window, QQuickItem* item) {
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item).toPoint());
}

struct ModelStandIn::Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
};

ModelStandIn::ModelStandIn() : calls(std::make_shared<std::atomic<int>>(0)), gate(std::make_shared<Gate>()) {
  state().setGenerate([calls = calls, gate = gate](const QString&, const QString&, const QString&, int,
                                                   const CancelTokenPtr& token, const Brevio::Update& onUpdate) {
    ++*calls;
    onUpdate(QStringLiteral("- A fresh"));
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->open || token->isCancelled(); });
    return QStringLiteral("- A fresh summary");
  });
}

ModelStandIn::~ModelStandIn() {
  release();
  state().stop();
  state().setGenerate({});
}

void ModelStandIn::hold() {
  std::lock_guard lock(gate->mutex);
  gate->open = false;
}

void ModelStandIn::release() {
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
}

void resetAppState() {
  AppState& state = ViewHarness::state();
  state.stop();
  state.setTab(AppState::Tab::clipboard);
  state.setSourceText(QString(u""_qs));
  state.setSourceLabel(QString(u""_qs));
  state.setMode(Brevio::SummaryMode::bullets);
  state.setLength(1.0);
  state.setOutput(QString(u""_qs));
  state.setIsWorking(false);
  state.setStatus(QString(u""_qs));
  state.setErrorMessage(QString());
  state.setUrlString(QString(u""_qs));
  state.setToast(QString());
  state.setDevice(QString());
}

namespace {
// Time stands still: every animation stays at its first frame.
class StillDriver : public QAnimationDriver {
 public:
  using QAnimationDriver::QAnimationDriver;
  qint64 elapsed() const override { return 0; }
};
}  // namespace

void stopAnimations() {
  // Owned by the application, which uninstalls and frees it when it ends.
  static const bool installed = [] {
    (new StillDriver(QCoreApplication::instance()))->install();
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace ViewHarness
