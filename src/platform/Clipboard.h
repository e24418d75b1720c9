#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace Platform {
class Desktop;
}

// The copy-and-paste clipboard (QClipboard's Clipboard mode, never PRIMARY).
// Main thread only; every operation needs a QGuiApplication and does nothing
// (or answers none) without one.
namespace Clipboard {

// One format of the clipboard with the bytes it holds.
struct Format {
  QString mime;
  QByteArray bytes;
  bool operator==(const Format&) const = default;
};

// The whole clipboard as one item: every format that yields data, in the
// order the owner lists them. An empty snapshot is an empty clipboard.
using Snapshot = QList<Format>;

// The desktop whose stand-in reaches the clipboard where Qt's own cannot (its
// focuslessClipboard()). The clipboard is the process's one resource, so the
// desktop is named once, by whoever builds it, and named again as none before
// it goes.
void useDesktop(Platform::Desktop* desktop);

// Connects the change counter to QClipboard::dataChanged. Every other
// operation installs it too; call it early so no change is missed.
void watch();

// The clipboard's plain text; none when it holds no text (e.g. only an image).
std::optional<QString> readText();

// Afterwards nobody owns the clipboard: it holds nothing.
void clear();

// Replaces the whole contents with exactly this text as plain text.
void writeText(const QString& text);

// Raised on every QClipboard::dataChanged, i.e. on every write by any
// application, ours included. Stays equal while nobody writes.
quint64 revision();

// X11's meta-targets (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS) are left out.
Snapshot readItems();

// Puts the same formats and bytes back; an empty snapshot clears the clipboard.
void writeItems(const Snapshot& snapshot);

}  // namespace Clipboard
