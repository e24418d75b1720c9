#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Screen capture read by text recognition. Synchronous; call on a background thread.
namespace ScreenGrab {
Q_NAMESPACE

enum class Kind { window, screen, selection };
Q_ENUM_NS(Kind)

// "Active window", "Screen" or "Selected area".
QString label(Kind kind);

// The recognised text of a capture (not trimmed); throws AppError.
QString captureText(Kind kind);

// The X window id of the frontmost suitable window, or none.
std::optional<quint32> frontWindowID();

}  // namespace ScreenGrab
