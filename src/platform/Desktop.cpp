#include "platform/Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "platform/AtSpiText.h"
#include "platform/DesktopTexts.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/gnome/GnomeDesktop.h"
#include "platform/wayland/kde/KdeDesktop.h"
#include "platform/wayland/wlroots/WlrootsDesktop.h"
#include "platform/x11/X11Desktop.h"

namespace Platform {

QGuiApplication* guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

namespace {

bool onWayland() {
  const QString platform = guiApplication() ? QGuiApplication::platformName() : QString();
  if (platform == u"xcb") return false;
  if (platform.startsWith(u"wayland")) return true;
  // No window system of our own (the command-line tool, offscreen views): the session's.
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

std::unique_ptr<Desktop> Desktop::make(Jobs& jobs, const QString& captureProgram) {
  if (!onWayland()) return std::make_unique<X11Desktop>(captureProgram);
  switch (desktopFamily(true, qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
    case DesktopFamily::gnome:
      return std::make_unique<GnomeDesktop>(jobs, captureProgram);
    case DesktopFamily::kde:
      return std::make_unique<KdeDesktop>(jobs, captureProgram);
    case DesktopFamily::wlroots:
      return std::make_unique<WlrootsDesktop>(jobs, captureProgram);
    default:
      break;
  }
  // A compositor that speaks sway's IPC, whatever it calls itself.
  if (!qEnvironmentVariableIsEmpty("SWAYSOCK")) return std::make_unique<WlrootsDesktop>(jobs, captureProgram);
  return std::make_unique<WaylandDesktop>(jobs);
}

std::optional<QString> FocuslessClipboard::readText(bool primary) {
  const Clipboard::Snapshot items = readItems(primary);
  for (const char* mime : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"})
    for (const Clipboard::Format& format : items)
      if (format.mime == QLatin1String(mime)) return QString::fromUtf8(format.bytes);
  return std::nullopt;
}

std::optional<QString> Selection::focusedSelection() { return AtSpiText::focusedSelection(); }

QRect Desktop::workArea(const QScreen* screen) { return screen ? screen->availableGeometry() : QRect(); }

QRect areaLessPanels(QRect screen, const QList<QRect>& panels) {
  int top = screen.top(), bottom = screen.bottom(), left = screen.left(), right = screen.right();
  for (const QRect& panel : panels) {
    const QRect band = panel & screen;
    if (band.isEmpty()) continue;
    const QPoint middle = band.center() - screen.center();
    if (band.width() >= band.height()) {
      if (middle.y() < 0)
        top = std::max(top, band.bottom() + 1);
      else
        bottom = std::min(bottom, band.top() - 1);
    } else {
      if (middle.x() < 0)
        left = std::max(left, band.right() + 1);
      else
        right = std::min(right, band.left() - 1);
    }
  }
  // Panels that leave nothing free are no panels to keep clear of.
  if (right < left || bottom < top) return screen;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace Platform
