#pragma once

#include <memory>

#include "platform/wayland/WaylandDesktop.h"

class KGlobalAccel;
namespace Portal {
class GlobalShortcut;
}

// KDE Plasma on Wayland (KWin): the hot key through the GlobalShortcuts portal where it
// binds (Plasma 6), else registered with kglobalaccel itself (Plasma 5), captures
// with Spectacle, the tray native.

class KdeGlobalKey : public WaylandGlobalKey {
 public:
  KdeGlobalKey();
  ~KdeGlobalKey() override;

  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
  QString shortcutText() override;
  void onChanged(std::function<void()> handler) override { changed = std::move(handler); }

 private:
  std::unique_ptr<KGlobalAccel> daemon;
  std::unique_ptr<Portal::GlobalShortcut> portal;
  QString bound;  // the keys as the user presses them, once held
  std::function<void()> changed;
};

class KdeCapture : public WaylandCapture {
 public:
  // `program` in place of spectacle, where given.
  explicit KdeCapture(const QString& program) : programOverride(program) {}
  Platform::Support support(Platform::CaptureKind kind) override;
  std::optional<Target> target(Platform::CaptureKind kind) override;
  void take(Platform::CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override;

 private:
  QString tool();

  const QString programOverride;
};

class KdeDesktop : public WaylandDesktop {
 public:
  KdeDesktop(Jobs& jobs, const QString& captureProgram) : WaylandDesktop(jobs), captureTool(captureProgram) {}
  QString name() const override { return QStringLiteral("KDE Plasma"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Capture& capture() override { return captureTool; }

 private:
  KdeGlobalKey key;
  KdeCapture captureTool;
};
