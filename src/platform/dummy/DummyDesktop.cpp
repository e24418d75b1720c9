#include "platform/dummy/DummyDesktop.h"

namespace Platform {

namespace {

QString kindName(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::window:
      return QStringLiteral("window");
    case CaptureKind::screen:
      return QStringLiteral("screen");
    case CaptureKind::area:
      break;
  }
  return QStringLiteral("area");
}

}  // namespace

bool DummySelection::canReadOtherApps() { return readable; }

std::optional<Selection::Application> DummySelection::focusedApplication() { return front; }

std::optional<QString> DummySelection::focusedSelection() {
  desktop.note(QStringLiteral("accessibility"));
  return accessibleText;
}

std::optional<QString> DummySelection::frontPrimarySelection() {
  desktop.note(QStringLiteral("primary"));
  return primaryText;
}

bool DummySelection::canPostCopyKey() { return copyKeyPostable; }

bool DummySelection::postCopyKey() {
  desktop.note(QStringLiteral("copy key"));
  if (onCopyKey) onCopyKey();
  return true;
}

Support DummyCapture::support(CaptureKind) { return answer; }

std::optional<Capture::Target> DummyCapture::target(CaptureKind kind) {
  if (kind == CaptureKind::window) return window;
  if (kind == CaptureKind::screen) return Target{QRect(0, 0, 1280, 800), 0, {}};
  return Target{};
}

void DummyCapture::take(CaptureKind kind, const Target&, const QString& path, const CancelToken* cancel) {
  desktop.note(QStringLiteral("capture ") + kindName(kind));
  if (picture) picture(kind, path, cancel);
}

GlobalKey::Status DummyGlobalKey::registerKey(quint32 keySym, quint32 modifiers, std::function<void()> pressed) {
  desktop.note(QStringLiteral("register %1/%2").arg(keySym).arg(modifiers));
  action = std::move(pressed);
  return status;
}

Support DummyGlobalKey::bind() {
  desktop.note(QStringLiteral("bind"));
  if (bindAnswer.available) bound = true;
  return bindAnswer;
}

Support DummyGlobalKey::unbind() {
  desktop.note(QStringLiteral("unbind"));
  bound = false;
  return Support::yes();
}

QStringList DummyDesktop::log() const {
  std::lock_guard lock(logLock);
  return requests;
}

void DummyDesktop::clearLog() {
  std::lock_guard lock(logLock);
  requests.clear();
}

void DummyDesktop::note(const QString& request) {
  std::lock_guard lock(logLock);
  requests << request;
}

}  // namespace Platform
