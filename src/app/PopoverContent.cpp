#include "app/PopoverContent.h"

#include <QQuickView>

#include "ui/Popover.h"

namespace PopoverContent {

void load(QQuickView& view, AppState& state, ModelManager& models) {
  Ui::prepareEngine(view.engine(), state, models);
  view.setSource(Ui::contentViewUrl());
}

}  // namespace PopoverContent
