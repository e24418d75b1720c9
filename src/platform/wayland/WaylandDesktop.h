#pragma once

#include <memory>

#include "platform/Desktop.h"

// What every Wayland desktop shares: the desktop owns global keys (its shortcut runs
// `brevio --hotkey`), the selection comes through the accessibility bus, the
// compositor places windows, and the popover closes when it loses activation. The
// desktop-specific parts (wlroots, GNOME, KDE) derive from these and add what their
// compositor offers.

class WaylandGlobalKey : public Platform::GlobalKey {
 public:
  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
};

class WaylandSelection : public Platform::Selection {
 public:
  bool isTrusted() override;
  std::optional<Application> focusedApplication() override { return std::nullopt; }
  // No Wayland protocol tells who owns the primary selection: in doubt, none.
  std::optional<QString> frontPrimarySelection() override { return std::nullopt; }
  // Normal clients get no virtual keyboard here.
  bool canPostCopyKey() override { return false; }
  bool postCopyKey() override { return false; }
};

class WaylandCapture : public Platform::Capture {
 public:
  Platform::Support support(Platform::CaptureKind kind) override;
  std::optional<Target> target(Platform::CaptureKind) override { return std::nullopt; }
  void take(Platform::CaptureKind kind, const Target& target, const QString& path) override;
  QString failureMessage() override;
  void setProgramForTesting(const QString&) override {}
};

// Closes the popover once no window of ours is active.
class WaylandDismissal : public Platform::Dismissal {
  Q_OBJECT

 public:
  explicit WaylandDismissal(QObject* parent = nullptr);
  bool isActive() const override { return true; }
};

class WaylandDesktop : public Platform::Desktop {
 public:
  WaylandDesktop();
  ~WaylandDesktop() override;

  QString name() const override { return QStringLiteral("Wayland"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Selection& selection() override { return selectionReader; }
  Platform::Capture& capture() override { return captureTool; }
  Platform::Dismissal& dismissal() override;
  Platform::FocuslessClipboard* focuslessClipboard() override { return nullptr; }
  bool placesWindows() const override { return false; }
  void prepareToolWindow(QWindow*) override {}
  void sync() override {}

 private:
  WaylandGlobalKey key;
  WaylandSelection selectionReader;
  WaylandCapture captureTool;
  std::unique_ptr<Platform::Dismissal> activation;
};
