#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

#include "core/CancelToken.h"

namespace Platform {
class Capture;
}

// Screen capture through the desktop's `capture`, read by text recognition.
// Synchronous; call on a background thread.
namespace ScreenGrab {
Q_NAMESPACE

enum class Kind { window, screen, selection };
Q_ENUM_NS(Kind)

// "Active window", "Screen" or "Selected area".
QString label(Kind kind);

// Whether the desktop lets `kind` be captured at all.
bool isAvailable(Platform::Capture& capture, Kind kind);

// The recognised text of a capture (not trimmed); throws AppError. Cancelling `token`
// ends the capture tool (an area picker left waiting on the screen too) and the capture
// with UserCancelled "Capture cancelled.", as does Escape in an area pick; it stops
// the recognition with what it read. `areaPicked` is called (on the calling thread)
// once the user has picked an area, before it is captured and read.
QString captureText(Platform::Capture& capture, Kind kind, const CancelTokenPtr& token = {},
                    const std::function<void()>& areaPicked = {});

// What the window says while the user picks an area.
QString areaHint();

// True while the user picks an area to capture (any thread): the popover stays open
// meanwhile, though the desktop's area picker takes the keyboard from it.
bool isSelectingArea();

// The desktop's id of the frontmost suitable window, or none.
std::optional<quint32> frontWindowID(Platform::Capture& capture);

// Without a compositor a covered window has no picture of its own, so our windows must
// be out of the way while a window or the screen is captured. The hider is called on the
// capturing thread with the area about to be captured (screen pixels); it hides
// those of the application's windows that overlap it, returns once they are unmapped
// (or once the capture's token is cancelled), and gives back a function that shows them
// again (empty when it hid nothing). Both run the window work on the main thread
// themselves. An empty hider (the default) hides nothing.
using OwnWindowHider = std::function<std::function<void()>(const QRect& area, const CancelToken& token)>;
void setOwnWindowHider(OwnWindowHider hider);

}  // namespace ScreenGrab
