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

QString areaHint() { return QStringLiteral("Drag to select an area. Press Escape to cancel."); }

bool isSelectingArea() { return areaSelections.load() > 0; }

std::optional<quint32> frontWindowID(Platform::Capture& capture) {
  if (auto target = capture.target(Platform::CaptureKind::window)) return quint32(target->window);
  return std::nullopt;
}

void setOwnWindowHider(OwnWindowHider hider) {
  std::lock_guard lock(settingsLock);
  ownWindowHider = std::move(hider);
}

bool isAvailable(Platform::Capture& capture, Kind kind) { return capture.support(platformKind(kind)).available; }

QString captureText(Platform::Capture& capture, Kind kind, const CancelTokenPtr& token,
                    const std::function<void()>& areaPicked) {
  const Platform::CaptureKind what = platformKind(kind);
  if (const Platform::Support support = capture.support(what); !support.available) throw AppError(support.message);

  Cleanup cleanup;
  cleanup.path = QDir::tempPath() + QStringLiteral("/brevio-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");

  std::optional<Platform::Capture::Target> target = capture.target(what);
  if (!target) throw AppError(QStringLiteral("No window found to capture."));
  static const CancelToken never;
  const CancelToken& cancel = token ? *token : never;
  const auto hideOwnWindows = [&](const QRect& area) {
    if (const OwnWindowHider hide = hider()) {
      cleanup.showAgain = hide(area, cancel);
      // The uncovered windows repaint themselves on their Expose events.
      if (cleanup.showAgain) QThread::msleep(250);
    }
  };

  {
    // From the pick to the picture: the presses of the pick are not clicks elsewhere.
    struct Picking {
      bool on;
      explicit Picking(bool on) : on(on) {
        if (on) ++areaSelections;
      }
      ~Picking() {
        if (on) --areaSelections;
      }
    } picking(kind == Kind::selection);
    if (kind == Kind::selection && capture.picksAreaFirst()) {
      // The popover stays up while the user picks (it says how), then leaves the picture
      // where the area covers it.
      const std::optional<QRect> area = capture.pickArea(token.get());
      if (!area || cancel.isCancelled()) throw UserCancelled(QStringLiteral("Capture cancelled."));
      target->area = *area;
      if (areaPicked) areaPicked();
      hideOwnWindows(target->area);
    } else if (kind == Kind::selection) {
      // The tool picks and takes in one go, over a screen it may freeze as it starts: our
      // windows go before it does.
      hideOwnWindows(QRect(QPoint(-(1 << 20), -(1 << 20)), QSize(1 << 21, 1 << 21)));
    } else if (!target->area.isEmpty()) {
      hideOwnWindows(target->area);
    }
    capture.take(what, *target, cleanup.path, token.get());
  }
  cleanup.restore();
  if (cancel.isCancelled()) throw UserCancelled(QStringLiteral("Capture cancelled."));

  if (!QFile::exists(cleanup.path)) {
    // A picker of the capture tool's own writes nothing when the user cancels; once an
    // area was picked, no picture is a failure.
    if (kind == Kind::selection && !capture.picksAreaFirst()) throw UserCancelled(QStringLiteral("Capture cancelled."));
    throw AppError(capture.failureMessage());
  }
  if (kind == Kind::selection && !capture.picksAreaFirst() && areaPicked) areaPicked();
  return OCR::recognize(QUrl::fromLocalFile(cleanup.path), token);
}

}  // namespace ScreenGrab
