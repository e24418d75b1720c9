#include "sources/ScreenGrab.h"

#include "state/AppError.h"

namespace ScreenGrab {

QString label(Kind kind) {
  switch (kind) {
    case Kind::window: return QStringLiteral("Active window");
    case Kind::screen: return QStringLiteral("Screen");
    case Kind::selection: return QStringLiteral("Selected area");
  }
  return {};
}

// Placeholders until capture lands.
QString captureText(Kind) { throw AppError(QStringLiteral("Capture is not available yet.")); }
std::optional<quint32> frontWindowID() { return std::nullopt; }

}  // namespace ScreenGrab
