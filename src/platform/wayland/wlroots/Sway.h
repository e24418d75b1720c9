#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <optional>

// What sway (and compositors that speak its IPC) tell through `swaymsg`: the window
// tree and the configuration; and commands. Any thread.
namespace Sway {

struct View {
  quint64 id = 0;  // the container's id
  QRect rect;      // the window's content, in layout pixels
  qint64 pid = 0;
  QString appId;  // Wayland app id; Xwayland windows: WM_CLASS instance
  QString name;   // Wayland app id; Xwayland windows: WM_CLASS class
};

struct Output {
  QString name;  // the output's name ("DP-1"), as grim's -o takes it
  QRect rect;    // in layout pixels
};

// The output that has the keyboard focus (the one our popover is on while it is focused),
// from `swaymsg -t get_outputs`' answer; none when no active output is focused.
std::optional<Output> focusedOutput(const QJsonArray& outputs);
// `swaymsg -t get_outputs`; empty when sway does not answer.
QJsonArray outputs();

// Whether a sway IPC socket and swaymsg are at hand.
bool available();

// The view with keyboard focus (ours included); none when nothing has focus.
std::optional<View> focusedView(const QJsonObject& tree);
// The view most recently focused that does not belong to process `ownPid`, on a visible
// workspace: the window in front of which our popover may stand.
std::optional<View> frontView(const QJsonObject& tree, qint64 ownPid);

// `swaymsg -t get_tree`; empty when sway does not answer.
QJsonObject tree();
// The configuration file's text as sway loaded it.
QString config();
// Runs sway commands; false with sway's words in `error` when one fails.
bool command(const QString& text, QString* error = nullptr);

// Whether the configuration text binds `combo` (e.g. "Ctrl+Alt+s": modifiers in any order
// and spelling, variables resolved) to anything; `action` receives the bound command.
bool configBinds(const QString& config, const QString& combo, QString* action = nullptr);

}  // namespace Sway
