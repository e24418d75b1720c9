#pragma once

#include <memory>

#include "platform/Desktop.h"

// The X11 desktop: XGrabKey for the hot key, XTest for the copy key, the PRIMARY
// selection, maim for captures (slop for picking an area), XInput2 for clicks elsewhere, Qt's own clipboard.

// The key grabbed on the root window; where another program holds it, a binding the
// user made for `brevio --hotkey` in the window manager's configuration is the hot key.
class X11GlobalKey : public Platform::GlobalKey {
 public:
  Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) override;
  QString shortcutText() override { return text; }
  bool canRecord() override { return true; }

 private:
  Status grab(quint32 keySym, quint32 modifiers, std::function<void()> action);
  QString text = QStringLiteral("Ctrl+Alt+S");
};

class X11Selection : public Platform::Selection {
 public:
  bool canReadOtherApps() override;
  std::optional<Application> focusedApplication() override;
  std::optional<QString> frontPrimarySelection() override;
  bool canPostCopyKey() override;
  bool postCopyKey() override;
};

class X11Capture : public Platform::Capture {
 public:
  // `program` in place of maim, where given.
  explicit X11Capture(const QString& program);
  Platform::Support support(Platform::CaptureKind kind) override;
  std::optional<Target> target(Platform::CaptureKind kind) override;
  bool picksAreaFirst() override { return true; }
  std::optional<QRect> pickArea(const CancelToken* cancel) override;
  void take(Platform::CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) override;
  QString failureMessage() override;

 private:
  const QString program;
};

class X11Desktop : public Platform::Desktop {
 public:
  explicit X11Desktop(const QString& captureProgram = {});
  ~X11Desktop() override;

  QString name() const override { return QStringLiteral("X11"); }
  Platform::GlobalKey& globalKey() override { return key; }
  Platform::Selection& selection() override { return selectionReader; }
  Platform::Capture& capture() override { return captureTool; }
  Platform::Dismissal& dismissal() override;
  Platform::FocuslessClipboard* focuslessClipboard() override { return nullptr; }
  bool placesWindows() const override { return true; }
  void prepareToolWindow(QWindow* window) override;
  void sync() override;
  QList<QRect> panelAreas() override;
  QRect workArea(const QScreen* screen) override;

 private:
  X11GlobalKey key;
  X11Selection selectionReader;
  X11Capture captureTool;
  std::unique_ptr<Platform::Dismissal> clicks;
};
