#include "app/PopoverContent.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include "app/PopoverWindow.h"
#include "ui/Popover.h"

namespace PopoverContent {

std::unique_ptr<PopoverWindow> create(Platform::Desktop& desktop, AppState& state, ModelManager& models) {
  auto window = std::make_unique<PopoverWindow>(desktop);
  QObject::connect(window->engine(), &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit,
                   Qt::QueuedConnection);
  Ui::prepareEngine(window->engine(), state, models);
  window->setSource(Ui::contentViewUrl());
  return window;
}

}  // namespace PopoverContent
