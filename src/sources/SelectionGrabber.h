#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class Desktop;
class Selection;
}  // namespace Platform

// Reads the text the user has selected in the application in front, for the
// hot-key flow, through the desktop's selection. Main thread only; nothing here blocks or runs a nested event
// loop: the answer arrives through `done`, which is always called later from
// the main thread's event loop (never before the call returns), exactly once.
// Answers are trimmed of white space at both ends and never empty; every
// problem ends in none.
//
// Grabs never overlap: grab() or copySelection() while a grab is still
// waiting for the clipboard answers none at once (on the next turn of the
// event loop) and touches nothing, so two snapshots can never restore each
// other's clipboard.
class SelectionGrabber {
 public:
  using Done = std::function<void(std::optional<QString>)>;

  // `desktop` outlives the grabber. Its selection is asked for at each use: a desktop
  // may start watching the selection only then.
  explicit SelectionGrabber(Platform::Desktop& desktop) : desktop(desktop) {}
  SelectionGrabber(const SelectionGrabber&) = delete;
  SelectionGrabber& operator=(const SelectionGrabber&) = delete;

  // Whether the desktop lets the selection of other applications be read at all.
  bool canReadOtherApps();

  // axSelectedText(), else copySelection(). Without trust: none, and no key is posted.
  void grab(Done done);

  // The focused element's selected text through AT-SPI2 when the accessibility
  // bus exists; else the primary selection when the desktop can tie it to the
  // application in front. Synchronous.
  std::optional<QString> axSelectedText();

  // Takes a snapshot of the clipboard, releases modifiers still held, posts
  // Control-C to the focused window, waits up to 12 × 25 ms for the clipboard
  // to change, then puts every format of the snapshot back and answers the
  // copied plain text. When nothing changes the clipboard is left alone. For
  // a terminal emulator (where Control-C interrupts the running program) it
  // answers none without posting anything, as where the desktop offers no way
  // to post a key.
  void copySelection(Done done);

  // True while a grab waits for the clipboard.
  bool isBusy() const { return *busy; }

  // True for the WM_CLASS instance or class of a terminal emulator.
  static bool isTerminal(const QString& instance, const QString& windowClass);

 private:
  // Starts the copy; `busy` is already set.
  void startCopy(Done done);
  Platform::Selection& selection();
  Platform::Desktop& desktop;
  // Shared with a copy's polls, which may outlive a grabber destroyed meanwhile.
  std::shared_ptr<bool> busy = std::make_shared<bool>(false);
};
