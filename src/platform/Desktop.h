#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/CancelToken.h"
#include "platform/Clipboard.h"

class Jobs;
class QGuiApplication;
class QScreen;
class QWindow;

// The desktop seam: one small interface for each capability that differs between
// desktops, and Desktop::make(), which picks the implementations from the Qt platform
// and XDG_CURRENT_DESKTOP. Each capability says plainly whether it
// works here and, when it does not, what the user can do about it, so that callers never
// guess. Main thread unless a function says otherwise.
namespace Platform {

// The application object when it is a QGuiApplication, else none: the command-line
// tool runs a QCoreApplication, where Qt's qGuiApp would be a bad cast.
QGuiApplication* guiApplication();

// Whether a capability works on this desktop; when it does not, the words for the user
// (what to install or enable).
struct Support {
  bool available = false;
  QString message;

  static Support yes() { return {true, {}}; }
  static Support no(QString message) { return {false, std::move(message)}; }
};

// The global key combination.
class GlobalKey {
 public:
  enum class Status {
    registered,    // held by us: the action runs on every press
    inUse,         // another program holds the combination
    desktopOwned,  // the desktop owns global keys: its shortcut runs `brevio --hotkey`
    unavailable,   // no way to a global key here
    declined,      // the desktop asked the user, who turned the shortcut down
  };

  virtual ~GlobalKey() = default;

  // Takes `keySym` with `modifiers` (X keysym and X modifier bits, the portable
  // spelling of a key), replacing any earlier action. The action runs on the main
  // thread once the key is released, never for auto-repeat. May be called again to
  // retry after `inUse`.
  virtual Status registerKey(quint32 keySym, quint32 modifiers, std::function<void()> action) = 0;

  // The key as the user presses it here: "Ctrl+Alt+S", or the desktop's own binding
  // of `brevio --hotkey` where the desktop owns global keys and one is known.
  virtual QString shortcutText() { return QStringLiteral("Ctrl+Alt+S"); }

  // Whether the desktop asked the user for the key (a portal's approval window), so the
  // keys in force are the user's choice.
  virtual bool askedUser() { return false; }
  // The desktop may change the key later (the user picks other keys in its settings):
  // `handler` runs on the main thread then, and shortcutText() tells the new keys.
  virtual void onChanged(std::function<void()> handler) { (void)handler; }

  // Where the desktop owns global keys but lets an application add a shortcut with the
  // user's consent (a sway `bindsym`, a GNOME custom keybinding, a kglobalaccel
  // component): whether one can be offered, whether ours is in place, and adding or
  // removing it. Never changes a binding the user already has: `bind` fails with a
  // message when the combination is taken.
  virtual bool canBind() { return false; }
  virtual bool isBound() { return false; }
  virtual Support bind() { return Support::no({}); }
  virtual Support unbind() { return Support::no({}); }
  // Whether `isBound` names a shortcut Brevio added (and `unbind` may remove): not one the
  // user made.
  virtual bool isRemovable() { return false; }
  // Where we take the key ourselves: whether the user may choose another combination.
  virtual bool canRecord() { return false; }

  // The line for the user's own configuration that keeps the binding for later
  // sessions (sway's config), or empty where `bind` already lasts.
  virtual QString lastingBinding() { return {}; }
};

// The application in front and what the user has selected in it.
class Selection {
 public:
  struct Application {
    QString instance;  // X11: WM_CLASS res_name; Wayland: the app id
    QString name;      // X11: WM_CLASS res_class; Wayland: the app id
  };

  virtual ~Selection() = default;

  // Whether the selection of other applications can be read at all (X11: synthetic
  // keys reach them; Wayland: the accessibility bus exists).
  virtual bool canReadOtherApps() = 0;

  // The focused application; none when it cannot be told.
  virtual std::optional<Application> focusedApplication() = 0;

  // The focused element's selected text (untrimmed) in another application, through the
  // accessibility bus where there is one (AT-SPI2); none otherwise.
  virtual std::optional<QString> focusedSelection();

  // The primary selection's text (untrimmed), but only when the application in front
  // owns it: a selection left behind in another program is never the user's pick. None
  // when in doubt.
  virtual std::optional<QString> frontPrimarySelection() = 0;

  // Whether a copy key can be posted to the focused application.
  virtual bool canPostCopyKey() = 0;

  // Releases the modifier keys still held (the user's hot-key modifiers must not join
  // it), then posts Control-C to the focused application.
  virtual bool postCopyKey() = 0;
};

enum class CaptureKind { window, screen, area };

// Screen captures. Every function here may run on any thread.
class Capture {
 public:
  struct Target {
    QRect area;          // what the picture will cover, in screen pixels; empty for an area yet to be picked
    quint64 window = 0;  // the window to capture, where the desktop names windows
    QString output;      // the screen to capture, where the desktop names its outputs
  };

  virtual ~Capture() = default;

  // Whether `kind` can be captured here at all.
  virtual Support support(CaptureKind kind) = 0;

  // What a capture of `kind` will cover; none when there is no window to capture.
  virtual std::optional<Target> target(CaptureKind kind) = 0;

  // Whether the user picks an area with a tool of its own before the picture is taken
  // (then our windows can leave the picture in between). Where it is false, `take` picks
  // and captures in one go, over a screen the tool may freeze as it starts.
  virtual bool picksAreaFirst() { return false; }
  // Where picksAreaFirst(): lets the user pick an area and returns it in screen pixels;
  // none when the user cancelled or `cancel` (when given) was set. Throws AppError when
  // the picker cannot be started or fails.
  virtual std::optional<QRect> pickArea(const CancelToken* /*cancel*/) { return std::nullopt; }

  // Takes the picture into the PNG file `path` (of an area: the target's area, where it
  // was picked first) and returns once it is written, or once
  // the user cancelled an area selection or `cancel` (when given) was set: then no file
  // is written and the capture tool is ended. Throws AppError when the capture tool
  // cannot be started or fails.
  virtual void take(CaptureKind kind, const Target& target, const QString& path, const CancelToken* cancel) = 0;

  // The message for a capture that produced no picture.
  virtual QString failureMessage() = 0;
};

// Tells when the user has turned away from the popover.
class Dismissal : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // False where the desktop gives no such signal.
  virtual bool isActive() const = 0;

 Q_SIGNALS:
  // A mouse button went down somewhere on the screen (inside our own windows too); the
  // pointer's position in Qt's screen coordinates (logical pixels). Where the desktop
  // can tell, a press that starts a drag is not reported: the drop may be ours.
  void pressed(QPoint globalPosition);
  // No window of ours is active any more.
  void activationLost();
};

// The clipboard where Qt's own cannot reach it (without keyboard focus on Wayland).
class FocuslessClipboard {
 public:
  virtual ~FocuslessClipboard() = default;

  // Whether Qt's clipboard needs this stand-in right now.
  virtual bool isNeeded() = 0;
  // Every format of the clipboard (`primary`: of the primary selection).
  virtual Clipboard::Snapshot readItems(bool primary) = 0;
  // The plain text alone (none when no text is offered); by default picked from readItems,
  // where a stand-in can read it without reading every format.
  virtual std::optional<QString> readText(bool primary);
  virtual void writeItems(const Clipboard::Snapshot& snapshot) = 0;
  // Raised whenever the clipboard's contents change; read when asked.
  virtual quint64 revision() = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The desktop this process runs on, from the Qt platform and XDG_CURRENT_DESKTOP;
  // made once, after the QGuiApplication exists (where there is one), by the program's
  // composition root, which hands it to those that use it. Clipboard transfers
  // run as `jobs`, which outlive the desktop. `captureProgram`, where given, runs in
  // place of the desktop's capture tool with the same arguments: a stand-in that a test
  // hands in (on GNOME, "portal" stands for a machine without gnome-screenshot).
  static std::unique_ptr<Desktop> make(Jobs& jobs, const QString& captureProgram = {});

  // "X11", "sway", "GNOME", "KDE Plasma", "Wayland": for messages and diagnostics.
  virtual QString name() const = 0;

  virtual GlobalKey& globalKey() = 0;
  virtual Selection& selection() = 0;
  virtual Capture& capture() = 0;
  // Made on first use: it may open a display connection of its own.
  virtual Dismissal& dismissal() = 0;
  // None where Qt's clipboard always works.
  virtual FocuslessClipboard* focuslessClipboard() = 0;

  // Whether the application may place its own windows (X11); elsewhere the compositor
  // places them and a requested position is ignored.
  virtual bool placesWindows() const = 0;
  // Before each time `window` is mapped: keeps it out of the task bar and the pager
  // where the desktop lets an application ask for that.
  virtual void prepareToolWindow(QWindow* window) = 0;
  // Where the desktop shows no tray: how to get one, for the popover that opens at launch
  // instead; empty where there is nothing to enable.
  virtual QString noTrayMessage() const { return {}; }
  // Returns once the display server has handled every request made so far (e.g. our
  // windows are unmapped before a capture starts).
  virtual void sync() = 0;

  // The bands that docks (panels, bars) keep for themselves along the screens' edges, in
  // Qt's screen coordinates; empty where the desktop does not say.
  virtual QList<QRect> panelAreas() { return {}; }
  // The part of `screen` that windows may cover: Qt's available geometry by default.
  virtual QRect workArea(const QScreen* screen);
};

// `screen` less the panels that lie along its edges (each band cuts the area from the
// edge it is nearest to); what a window manager that publishes no work area leaves free.
QRect areaLessPanels(QRect screen, const QList<QRect>& panels);

}  // namespace Platform
