#pragma once

#include <QStringList>
#include <functional>
#include <mutex>

#include "platform/Desktop.h"

// A desktop that answers what it is told, for tests of what its callers do with each
// answer: no display server, no capture tool, no key grab. Every request is written
// to a log in order, so a test can tell which step of a flow ran. Set the answers
// before the flow starts; the capture's answers are read on the capturing thread.
namespace Platform {

class DummyDesktop;

class DummySelection : public Selection {
 public:
  explicit DummySelection(DummyDesktop& desktop) : desktop(desktop) {}

  bool readable = true;
  std::optional<Application> front;
  std::optional<QString> accessibleText;
  std::optional<QString> primaryText;
  bool copyKeyPostable = true;
  // What the application in front does with the copy key (e.g. writes the clipboard).
  std::function<void()> onCopyKey;

  bool canReadOtherApps() override;
  std::optional<Application> focusedApplication() override;
  std::optional<QString> focusedSelection() override;
  std::optional<QString> frontPrimarySelection() override;
  bool canPostCopyKey() override;
  bool postCopyKey() override;

 private:
  DummyDesktop& desktop;
};

class DummyCapture : public Capture {
 public:
  explicit DummyCapture(DummyDesktop& desktop) : desktop(desktop) {}

  Support answer = Support::yes();
  // None: no window to capture.
  std::optional<Target> window = Target{QRect(0, 0, 640, 200), 1, {}};
  // Writes the picture to the path, or does not (a cancelled pick, a failed tool), or
  // throws; by default writes nothing.
  std::function<void(CaptureKind kind, const QString& path, const CancelToken* cancel)> picture;
  QString failure = QStringLiteral("Capture failed. The capture tool produced no picture.");

  Support support(CaptureKind kind) override;
  std::optional<Target> target(CaptureKind kind) override;
  void take(CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override { return failure; }

 private:
  DummyDesktop& desktop;
};

class DummyGlobalKey : public GlobalKey {
 public:
  explicit DummyGlobalKey(DummyDesktop& desktop) : desktop(desktop) {}

  Status status = Status::registered;
  QString text = QStringLiteral("Ctrl+Alt+S");
  bool bindable = false;
  bool bound = false;
  Support bindAnswer = Support::yes();
  // The action of the latest registration, to press the key with.
  std::function<void()> action;

  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
  QString shortcutText() override { return text; }
  bool canBind() override { return bindable; }
  bool isBound() override { return bound; }
  Support bind() override;
  Support unbind() override;
  bool isRemovable() override { return bound; }

 private:
  DummyDesktop& desktop;
};

class DummyDismissal : public Dismissal {
 public:
  bool isActive() const override { return false; }
};

class DummyDesktop : public Desktop {
 public:
  DummySelection selectionStandIn{*this};
  DummyCapture captureStandIn{*this};
  DummyGlobalKey keyStandIn{*this};

  // Every request so far, in order: "accessibility", "primary", "copy key",
  // "capture window", "register 115/12", "bind", ….
  QStringList log() const;
  void clearLog();
  void note(const QString& request);

  QString name() const override { return QStringLiteral("Dummy"); }
  GlobalKey& globalKey() override { return keyStandIn; }
  Selection& selection() override { return selectionStandIn; }
  Capture& capture() override { return captureStandIn; }
  Dismissal& dismissal() override { return dismissalStandIn; }
  FocuslessClipboard* focuslessClipboard() override { return nullptr; }
  bool placesWindows() const override { return true; }
  void prepareToolWindow(QWindow*) override {}
  void sync() override {}

 private:
  DummyDismissal dismissalStandIn;
  mutable std::mutex logLock;  // the capture notes from its own thread
  QStringList requests;
};

}  // namespace Platform
