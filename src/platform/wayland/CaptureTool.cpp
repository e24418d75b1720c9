#include "platform/wayland/CaptureTool.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include "core/AppError.h"
#include "platform/Desktop.h"

namespace CaptureTool {

void run(const QString& program, const QStringList& arguments, bool waitsForUser) {
  QProcess tool;
  tool.setStandardOutputFile(QProcess::nullDevice());
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments, QIODevice::NotOpen);
  if (!tool.waitForStarted(-1)) throw AppError(tool.errorString());
  // The exit status says nothing the file does not.
  if (tool.waitForFinished(waitsForUser ? -1 : 30000)) return;
  tool.kill();
  tool.waitForFinished(-1);
}

QRect desktopArea() {
  // The command-line tool has no screens of its own.
  const QScreen* screen = Platform::guiApplication() ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->virtualGeometry() : QRect();
}

}  // namespace CaptureTool
