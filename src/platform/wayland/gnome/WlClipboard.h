#pragma once

#include <QByteArray>
#include <QMutex>
#include <optional>

#include "platform/Desktop.h"

// The clipboard without keyboard focus through wl-clipboard's programs (wl-paste,
// wl-copy): mutter offers no data-control protocol, but wl-clipboard reaches its
// clipboard with a surface of its own. One format per write (wl-copy serves one).
class WlClipboard : public Platform::FocuslessClipboard {
 public:
  // Whether wl-paste and wl-copy are installed.
  static bool isInstalled();

  bool isNeeded() override;
  Clipboard::Snapshot readItems(bool primary) override;
  // The text alone, without fetching every format.
  std::optional<QString> readText(bool primary) override;
  void writeItems(const Clipboard::Snapshot& snapshot) override;
  // wl-paste cannot watch mutter's clipboard: the contents are compared when asked.
  quint64 revision() override;

 private:
  QMutex lock;
  QByteArray lastSeen;
  quint64 count = 0;
};
