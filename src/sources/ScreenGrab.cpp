#include "sources/ScreenGrab.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <mutex>

#include "core/AppError.h"
#include "platform/Desktop.h"
#include "sources/OCR.h"

namespace ScreenGrab {
namespace {

std::mutex settingsLock;
std::atomic<int> areaSelections{0};
OwnWindowHider ownWindowHider;

OwnWindowHider hider() {
  std::lock_guard lock(settingsLock);
  return ownWindowHider;
}

Platform::CaptureKind platformKind(Kind kind) {
  switch (kind) {
    case Kind::window:
      return Platform::CaptureKind::window;
    case Kind::screen:
      return Platform::CaptureKind::screen;
    case Kind::selection:
      break;
  }
  return Platform::CaptureKind::area;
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

bool isSelectingArea() { return areaSelections.load() > 0; }

std::optional<quint32> frontWindowID(Platform::Capture& capture) {
  if (auto target = capture.target(Platform::CaptureKind::window)) return quint32(target->window);
  return std::nullopt;
}

void setOwnWindowHider(OwnWindowHider hider) {
  std::lock_guard lock(settingsLock);
  ownWindowHider = std::move(hider);
}

void setCaptureProgramForTesting(Platform::Capture& capture, const QString& program) {
  capture.setProgramForTesting(program);
}

bool isAvailable(Platform::Capture& capture, Kind kind) { return capture.support(platformKind(kind)).available; }

QString captureText(Platform::Capture& capture, Kind kind, const CancelTokenPtr& token) {
  const Platform::CaptureKind what = platformKind(kind);
  if (const Platform::Support support = capture.support(what); !support.available) throw AppError(support.message);

  Cleanup cleanup;
  cleanup.path = QDir::tempPath() + QStringLiteral("/brevio-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");

  const std::optional<Platform::Capture::Target> target = capture.target(what);
  if (!target) throw AppError(QStringLiteral("No window found to capture."));

  if (!target->area.isEmpty()) {
    if (const OwnWindowHider hide = hider()) {
      static const CancelToken never;
      cleanup.showAgain = hide(target->area, token ? *token : never);
      // The uncovered windows repaint themselves on their Expose events.
      if (cleanup.showAgain) QThread::msleep(250);
    }
  }

  {
    struct Picking {
      bool on;
      explicit Picking(bool on) : on(on) {
        if (on) ++areaSelections;
      }
      ~Picking() {
        if (on) --areaSelections;
      }
    } picking(kind == Kind::selection);
    capture.take(what, *target, cleanup.path, token.get());
  }
  cleanup.restore();
  if (token && token->isCancelled()) throw UserCancelled(QStringLiteral("Capture cancelled."));

  if (!QFile::exists(cleanup.path)) {
    if (kind == Kind::selection) throw UserCancelled(QStringLiteral("Capture cancelled."));
    throw AppError(capture.failureMessage());
  }
  return OCR::recognize(QUrl::fromLocalFile(cleanup.path), token);
}

}  // namespace ScreenGrab
