#pragma once

#include <memory>

#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/gnome/WlClipboard.h"

namespace Portal {
class GlobalShortcut;
}

// GNOME on Wayland (mutter): the hot key through the GlobalShortcuts portal where the
// desktop implements it (GNOME 48 and later, which asks the user in a window of its
// own), otherwise (GNOME 43–47) a custom keyboard shortcut running `brevio --hotkey`
// that Brevio offers to add; captures with gnome-screenshot, or the Screenshot portal
// where it is missing; a tray only with the AppIndicator extension.

class GnomeGlobalKey : public WaylandGlobalKey {
 public:
  GnomeGlobalKey();
  ~GnomeGlobalKey() override;

  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
  QString shortcutText() override;
  bool canBind() override;
  bool isBound() override;
  bool isRemovable() override;
  Platform::Support bind() override;
  Platform::Support unbind() override;
  bool askedUser() override { return askedThroughPortal; }
  void onChanged(std::function<void()> handler) override { changed = std::move(handler); }

 private:
  std::unique_ptr<Portal::GlobalShortcut> portal;
  QString portalTrigger;  // set once the portal holds the key
  bool askedThroughPortal = false;
  std::function<void()> changed;
};

class GnomeCapture : public WaylandCapture {
 public:
  // `program` in place of gnome-screenshot, where given; "portal" stands for a machine
  // without it.
  explicit GnomeCapture(const QString& program = {}) : programOverride(program) {}
  Platform::Support support(Platform::CaptureKind kind) override;
  std::optional<Target> target(Platform::CaptureKind kind) override;
  void take(Platform::CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override;

 private:
  QString tool();  // gnome-screenshot's path; empty for the portal

  const QString programOverride;
};

class GnomeDesktop : public WaylandDesktop {
 public:
  GnomeDesktop(Jobs& jobs, const QString& captureProgram) : WaylandDesktop(jobs), captureTool(captureProgram) {}
  QString name() const override { return QStringLiteral("GNOME"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Capture& capture() override { return captureTool; }
  // mutter has no data-control protocol: wl-clipboard reaches its clipboard.
  Platform::FocuslessClipboard* focuslessClipboard() override;
  QString noTrayMessage() const override;

 private:
  GnomeGlobalKey key;
  GnomeCapture captureTool;
  WlClipboard clipboard;
};
