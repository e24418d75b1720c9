#include "sources/ScreenGrab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <mutex>

#include "platform/X11Windows.h"
#include "sources/OCR.h"
#include "state/AppError.h"

namespace ScreenGrab {
namespace {

std::mutex settingsLock;
OwnWindowHider ownWindowHider;
QString captureProgram;

QString program() {
  std::lock_guard lock(settingsLock);
  return captureProgram.isEmpty() ? QStringLiteral("/usr/bin/maim") : captureProgram;
}

OwnWindowHider hider() {
  std::lock_guard lock(settingsLock);
  return ownWindowHider;
}

// Runs on every way out: shows our windows again, then deletes the capture file.
struct Cleanup {
  QString path;
  std::function<void()> showAgain;
  void restore() {
    if (showAgain) std::exchange(showAgain, {})();
  }
  ~Cleanup() {
    restore();
    QFile::remove(path);  // best effort: it may never have been written
  }
};

}  // namespace

QString label(Kind kind) {
  switch (kind) {
    case Kind::window:
      return QStringLiteral("Active window");
    case Kind::screen:
      return QStringLiteral("Screen");
    case Kind::selection:
      return QStringLiteral("Selected area");
  }
  return {};
}

std::optional<quint32> frontWindowID() {
  if (auto window = X11Windows::frontWindow(QCoreApplication::applicationPid())) return window->id;
  return std::nullopt;
}

void setOwnWindowHider(OwnWindowHider hider) {
  std::lock_guard lock(settingsLock);
  ownWindowHider = std::move(hider);
}

void setCaptureProgramForTesting(const QString& program) {
  std::lock_guard lock(settingsLock);
  captureProgram = program;
}

QString captureText(Kind kind) {
  // Screen-recording permission needs no asking on X11.
  Cleanup cleanup;
  cleanup.path = QDir::tempPath() + QStringLiteral("/brevio-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");

  QStringList arguments{QStringLiteral("-u")};  // -u: leave the pointer out
  QRect captured;
  switch (kind) {
    case Kind::window: {
      const auto window = X11Windows::frontWindow(QCoreApplication::applicationPid());
      if (!window) throw AppError(QStringLiteral("No window found to capture."));
      arguments << QStringLiteral("-i") << QString::number(window->id);
      captured = window->area;
      break;
    }
    case Kind::screen:
      captured = X11Windows::rootArea();
      break;
    case Kind::selection:
      arguments << QStringLiteral("-s");
      break;
  }
  arguments << cleanup.path;

  if (!captured.isEmpty()) {
    if (const OwnWindowHider hide = hider()) {
      cleanup.showAgain = hide(captured);
      // The uncovered windows repaint themselves on their Expose events.
      if (cleanup.showAgain) QThread::msleep(250);
    }
  }

  QProcess tool;
  tool.setStandardOutputFile(QProcess::nullDevice());
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program(), arguments, QIODevice::NotOpen);
  if (!tool.waitForStarted(-1)) throw AppError(tool.errorString());
  tool.waitForFinished(-1);  // the exit status says nothing the file does not
  cleanup.restore();

  if (!QFile::exists(cleanup.path)) {
    if (kind == Kind::selection) throw AppError(QStringLiteral("Capture cancelled."));
    throw AppError(
        QStringLiteral("Capture failed. Allow Screen Recording for this app in System Settings → Privacy & Security."));
  }
  return OCR::recognize(QUrl::fromLocalFile(cleanup.path));
}

}  // namespace ScreenGrab
