#pragma once

#include <QMutex>
#include <memory>

#include "platform/wayland/WaylandDesktop.h"

class KGlobalAccel;
namespace Portal {
class GlobalShortcut;
}

// KDE Plasma on Wayland (KWin): the hot key registered with kglobalaccel (or the
// GlobalShortcuts portal where kglobalaccel is missing and the portal answers), captures
// with Spectacle, the tray native.

class KdeGlobalKey : public WaylandGlobalKey {
 public:
  KdeGlobalKey();
  ~KdeGlobalKey() override;

  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
  QString shortcutText() override;

 private:
  std::unique_ptr<KGlobalAccel> daemon;
  std::unique_ptr<Portal::GlobalShortcut> portal;
  QString bound;  // the keys as the user presses them, once held
};

class KdeCapture : public WaylandCapture {
 public:
  Platform::Support support(Platform::CaptureKind kind) override;
  std::optional<Target> target(Platform::CaptureKind kind) override;
  void take(Platform::CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override;
  void setProgramForTesting(const QString& program) override;

 private:
  QString tool();

  QMutex lock;
  QString programOverride;
};

class KdeDesktop : public WaylandDesktop {
 public:
  using WaylandDesktop::WaylandDesktop;
  QString name() const override { return QStringLiteral("KDE Plasma"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Capture& capture() override { return captureTool; }

 private:
  KdeGlobalKey key;
  KdeCapture captureTool;
};
