#pragma once

#include <optional>

#include "platform/wayland/WaylandDesktop.h"

// wlroots desktops (sway and the compositors that speak its IPC): the window tree from
// `swaymsg`, captures with grim (and slurp for an area), the copy key through wtype's
// virtual keyboard, the primary selection tied to the window focused when it changed,
// and the hot key as a `bindsym` the user may add from the popover.

class WlrootsGlobalKey : public WaylandGlobalKey {
 public:
  // "Ctrl+Alt+S" once ours is bound; empty before.
  QString shortcutText() override;
  bool canBind() override;
  bool isBound() override;
  bool isRemovable() override;
  Platform::Support bind() override;
  Platform::Support unbind() override;
  QString lastingBinding() override;

 private:
  // The note that Brevio bound the key in the sway session whose socket it names.
  static QString notePath();
  static bool madeInThisSway();
  bool boundHere = false;
};

class WlrootsSelection : public WaylandSelection {
 public:
  explicit WlrootsSelection(std::function<DataControl*()> control) : control(std::move(control)) {}

  bool canReadOtherApps() override;
  std::optional<Application> focusedApplication() override;
  std::optional<QString> frontPrimarySelection() override;
  bool canPostCopyKey() override;
  bool postCopyKey() override;

  // Starts recording which window had focus at each change of the primary selection.
  void watchPrimary();

 private:
  std::function<DataControl*()> control;
  bool watching = false;
  // The view focused at the last change of the primary selection; none when that
  // change came before we watched, or nothing had focus.
  std::optional<quint64> primaryOwner;
};

class WlrootsCapture : public Platform::Capture {
 public:
  // `program` in place of grim, where given.
  explicit WlrootsCapture(const QString& program) : programOverride(program) {}
  Platform::Support support(Platform::CaptureKind kind) override;
  std::optional<Target> target(Platform::CaptureKind kind) override;
  bool picksAreaFirst() override { return true; }
  std::optional<QRect> pickArea(const CancelToken* cancel) override;
  void take(Platform::CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override;

 private:
  const QString programOverride;
};

class WlrootsDesktop : public WaylandDesktop {
 public:
  WlrootsDesktop(Jobs& jobs, const QString& captureProgram);

  QString name() const override { return QStringLiteral("sway"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Selection& selection() override;
  Platform::Capture& capture() override { return captureTool; }

 private:
  WlrootsGlobalKey key;
  WlrootsSelection selectionReader;
  WlrootsCapture captureTool;
};
