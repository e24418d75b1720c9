#include "app/TestProbe.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/AppDelegate.h"
#include "app/PopoverWindow.h"
#include "model/ModelManager.h"
#include "platform/Desktop.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"
#include "state/HotkeyFlow.h"
#include "summarize/LlamaEngine.h"

namespace {

QJsonObject rect(QRect r) { return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }

template <typename E>
QString key(E value) {
  return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

// A QML type's C++ class is named after the type ("MainView_QMLTYPE_12").
QString typeName(const QObject* object) {
  const QString name = QString::fromLatin1(object->metaObject()->className());
  const qsizetype cut = name.indexOf(QLatin1String("_QML"));
  return cut < 0 ? name : name.left(cut);
}

bool reallyVisible(const QQuickItem* item) { return item->isVisible() && item->opacity() > 0.0; }

struct Found {
  QJsonArray types, texts, items;
  // The text items that draw their caret now.
  QJsonArray carets;
};

void collect(const QQuickItem* item, Found& found) {
  if (!reallyVisible(item)) return;
  found.types.append(typeName(item));
  if (!item->objectName().isEmpty()) found.types.append(item->objectName());
  if (item->property("cursorVisible").toBool()) found.carets.append(item->objectName());
  const QVariant text = item->property("text");
  if (text.isValid() && text.canConvert<QString>() && !text.toString().isEmpty()) {
    found.texts.append(text.toString());
    // Where it is on the screen, so a test can click it.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QPoint origin = item->window() ? item->window()->mapToGlobal(QPoint(0, 0)) : QPoint();
    found.items.append(QJsonObject{
        {"type", typeName(item)}, {"text", text.toString()}, {"geometry", rect(area.toRect().translated(origin))}});
  }
  for (const QQuickItem* child : item->childItems()) collect(child, found);
}

}  // namespace

namespace TestProbe {

QByteArray snapshot(const AppDelegate& delegate, LlamaEngine& engine) {
  const AppState& state = delegate.state();
  const ModelManager& models = delegate.models();
  QJsonObject out;
  out["state"] = QJsonObject{
      {"tab", AppState::tabName(state.tab())},
      {"sourceText", state.sourceText()},
      {"sourceLabel", state.sourceLabel()},
      {"output", state.output()},
      {"isWorking", state.isWorking()},
      {"status", state.status()},
      {"errorMessage", state.hasError() ? QJsonValue(state.errorMessage()) : QJsonValue()},
      {"hotkeyRunning", HotkeyFlow::isRunning(state)},
      {"selectingArea", ScreenGrab::isSelectingArea()},
      {"hotKeyStatus", key(state.hotKeyStatus())},
      {"hotKeyText", state.hotKeyText()},
  };
  out["model"] = QJsonObject{
      {"kind", key(models.kind())},
      {"fraction", models.fraction()},
      {"message", models.message()},
  };
  // The running (or last) request's own figures, for the benchmarks.
  const LlamaEngine::Stats stats = engine.lastStats();
  out["engine"] = QJsonObject{
      {"promptTokens", stats.promptTokens},
      {"loadSeconds", stats.loadSeconds},
      {"promptSeconds", stats.promptSeconds},
  };
  // A popover never shown has no window yet; asking for its id would make one.
  const PopoverWindow* popover = delegate.popover.get();
  const bool visible = popover && popover->isVisible();
  // The screen it is (or will be) shown on.
  const QScreen* screen = popover && popover->screen() ? popover->screen() : QGuiApplication::primaryScreen();
  Found found;
  if (visible && popover->contentItem()) collect(popover->contentItem(), found);
  out["popover"] = QJsonObject{
      {"visible", visible},
      {"active", popover && popover->isActive()},
      {"focusItem", popover && popover->activeFocusItem() ? popover->activeFocusItem()->objectName() : QString()},
      {"carets", found.carets},
      {"atRest", popover && popover->isAtRest()},
      {"openMs", popover ? popover->lastOpenMs() : -1},
      {"window", popover ? QString::number(popover->winId()) : QStringLiteral("0")},
      {"geometry", rect(popover ? popover->geometry() : QRect())},
      {"scale", screen ? screen->devicePixelRatio() : 1.0},
      {"screen", rect(screen ? screen->geometry() : QRect())},
      {"available", rect(delegate.desktop().workArea(screen))},
      {"types", found.types},
      {"texts", found.texts},
      {"items", found.items},
  };
  const QSystemTrayIcon* tray = delegate.trayIcon.get();
  out["tray"] = QJsonObject{
      {"available", AppDelegate::hasTray()},
      {"visible", tray && tray->isVisible()},
      {"toolTip", tray ? tray->toolTip() : QString()},
      {"geometry", rect(tray ? tray->geometry() : QRect())},
  };
  return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

}  // namespace TestProbe
