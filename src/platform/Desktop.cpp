#include "platform/Desktop.h"

#include <QGuiApplication>
#include <memory>

#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/gnome/GnomeDesktop.h"
#include "platform/wayland/kde/KdeDesktop.h"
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

// XDG_CURRENT_DESKTOP is a colon-separated list, e.g. "ubuntu:GNOME".
bool currentDesktopIs(QStringView name) {
  const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
  return names.contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<Desktop> make() {
  if (!onWayland()) return std::make_unique<X11Desktop>();
  if (currentDesktopIs(u"GNOME")) return std::make_unique<GnomeDesktop>();
  if (currentDesktopIs(u"KDE")) return std::make_unique<KdeDesktop>();
  return std::make_unique<WaylandDesktop>();
}

}  // namespace

Desktop& Desktop::current() {
  static const std::unique_ptr<Desktop> desktop = make();
  return *desktop;
}

}  // namespace Platform
