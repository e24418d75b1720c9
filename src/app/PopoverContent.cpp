#include "app/PopoverContent.h"

#include <QQuickView>

#include "ui/Popover.h"

namespace PopoverContent {

void load(QQuickView& view) {
  Ui::prepareEngine(view.engine());
  view.setSource(Ui::contentViewUrl());
}

}  // namespace PopoverContent
