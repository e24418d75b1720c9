#pragma once

#include <memory>

#include "platform/Desktop.h"

class DataControl;
class Jobs;

// What every Wayland desktop shares: the desktop owns global keys (its shortcut runs
// `brevio --hotkey`), the selection comes through the accessibility bus, the
// compositor places windows, the popover closes when it loses activation, and the
// clipboard is reached without focus through the data-control protocol where the
// compositor offers it. The desktop-specific parts (wlroots, GNOME, KDE) derive from
// these and add what their compositor offers.

class WaylandGlobalKey : public Platform::GlobalKey {
 public:
  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
};

class WaylandSelection : public Platform::Selection {
 public:
  bool canReadOtherApps() override;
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
  void take(Platform::CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override;
};

// Closes the popover once no window of ours is active.
class WaylandDismissal : public Platform::Dismissal {
  Q_OBJECT

 public:
  explicit WaylandDismissal(QObject* parent = nullptr);
  bool isActive() const override { return true; }
};

// The clipboard through data-control while no window of ours has keyboard focus.
class WaylandClipboard : public Platform::FocuslessClipboard {
 public:
  explicit WaylandClipboard(DataControl& control) : control(control) {}
  bool isNeeded() override;
  Clipboard::Snapshot readItems(bool primary) override;
  std::optional<QString> readText(bool primary) override;
  void writeItems(const Clipboard::Snapshot& snapshot) override;
  quint64 revision() override;

 private:
  DataControl& control;
};

class WaylandDesktop : public Platform::Desktop {
 public:
  // Clipboard transfers run as `jobs`, which outlive the desktop's event loop.
  explicit WaylandDesktop(Jobs& jobs);
  ~WaylandDesktop() override;

  QString name() const override { return QStringLiteral("Wayland"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Selection& selection() override { return selectionReader; }
  Platform::Capture& capture() override { return captureTool; }
  Platform::Dismissal& dismissal() override;
  Platform::FocuslessClipboard* focuslessClipboard() override;
  bool placesWindows() const override { return false; }
  void prepareToolWindow(QWindow*) override {}
  void sync() override {}

 protected:
  // The data-control connection, made at the first call on the main thread of an
  // application with a GUI; none where the compositor offers no data-control.
  DataControl* dataControl();

 private:
  Jobs& jobs;
  WaylandGlobalKey key;
  WaylandSelection selectionReader;
  WaylandCapture captureTool;
  std::unique_ptr<Platform::Dismissal> activation;
  std::unique_ptr<DataControl> control;
  std::unique_ptr<WaylandClipboard> clipboard;
  bool connected = false;
};
