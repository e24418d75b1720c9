#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <memory>

class AppState;
class ColorScheme;
class ModelManager;
class QMenu;
class QSystemTrayIcon;
class PopoverWindow;
class QWindow;
class Notifications;
namespace Platform {
class Desktop;
}

// The tray application's shell: the tray icon, the one popover, the watch for
// clicks elsewhere and the global hot key. Lives for the whole run; main thread.
// The objects it is given outlive it.
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  AppDelegate(AppState& state, ModelManager& models, Platform::Desktop& desktop, ColorScheme& colorScheme,
              QObject* parent = nullptr);
  ~AppDelegate() override;

  // Once, when the application object exists and before its event loop runs;
  // `runHotkey`: started by `brevio --hotkey`, so the hot-key flow runs once the
  // application is up.
  void start(bool runHotkey = false);

  // The hot key's flow (the key itself, or `brevio --hotkey`); the popover shows its result.
  void runHotkeyFlow();

  // The tray icon's left click.
  Q_INVOKABLE void togglePopover();
  // Shows the popover, raises and activates it, also when it is shown already.
  Q_INVOKABLE void showPopover();
  void performClose();
  bool isPopoverShown() const;

  // A second launch of the application asks for the popover.
  void reopen();

  // How long the popover stays hidden before its scene rests (tests shorten it).
  void setPopoverRestDelay(std::chrono::milliseconds delay);

  // Whether a tray exists to hold the icon; without one the popover is centred.
  static bool hasTray();
  // The icon the tray shows: the symbolic variant where the tray draws icons in its own colour.
  static QIcon trayIconPicture();

  AppState& state() const { return appState; }
  ModelManager& models() const { return modelManager; }
  Platform::Desktop& desktop() const { return desktopSeam; }

  std::unique_ptr<QSystemTrayIcon> trayIcon;
  // None until the popover is first shown.
  std::unique_ptr<PopoverWindow> popover;

 private:
  AppState& appState;
  ModelManager& modelManager;
  Platform::Desktop& desktopSeam;
  ColorScheme& colorScheme;
  std::unique_ptr<QMenu> menu;
  // What ends while the popover is closed is told through the desktop's notifications.
  std::unique_ptr<Notifications> notifications;
  void notifySummaryOutcome();
  void notifyDownloadOutcome();
  // Only a download's end is a failed download (not a model file that did not load).
  bool wasDownloading = false;
  std::chrono::milliseconds popoverRestDelay;
  // Since the last close by a click elsewhere (invalid when there was none).
  QElapsedTimer sinceOutsideClose;
  // Where the popover was last put, in Qt's screen coordinates.
  QRect placed;
  // Where a tray that reports no icon geometry was last clicked (empty before the first
  // click): the popover hangs there, for the hot key too.
  QRect trayClickAnchor;

  // Where the popover goes now: under the tray icon, fitted to the screen's free area.
  QRect placement() const;
  // The free area of the screen at `point`.
  QRect availableAt(QPoint point) const;

  // Takes the hot key (again) and tells AppState how that went.
  // The combination the user recorded, taken and kept when free; else the words of refusal.
  QString recordHotKey(quint32 keySym, quint32 modifiers);
  void registerHotKey();
  void showTrayToolTip();
  PopoverWindow& ensurePopover();
  void closeOnOutsideClick(QPoint globalPosition);
  bool isOwnWindowAt(QPoint globalPosition) const;
  void nameTrayIcon();
  // Hides our windows while the screen capture takes a picture of what they cover.
  void installOwnWindowHider();
  static bool isTrayIconWindow(const QWindow* window);
};
