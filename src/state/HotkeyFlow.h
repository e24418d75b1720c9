#pragma once

#include <functional>

class AppState;

// The global hot key's flow over AppState: the selection, else the front
// window's text, else the clipboard. Main thread.
struct HotkeyFlow {
  // Runs the flow and calls `done` on the main thread once it has ended, whatever
  // the outcome. A call while an earlier flow is still running is ignored and
  // `done` is not called: that flow's own end follows.
  static void run(AppState& state, std::function<void()> done);

  // Whether a flow is running.
  static bool isRunning(const AppState& state);
};
