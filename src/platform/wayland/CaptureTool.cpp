#include "platform/wayland/CaptureTool.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/Desktop.h"

namespace CaptureTool {

QRect desktopArea() {
  // The command-line tool has no screens of its own.
  const QScreen* screen = Platform::guiApplication() ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->virtualGeometry() : QRect();
}

}  // namespace CaptureTool
