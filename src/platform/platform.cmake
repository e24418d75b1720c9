# The desktop seam and its implementations: X11, and the Wayland desktops.
file(GLOB _platform CONFIGURE_DEPENDS ${HERE}/*.cpp ${HERE}/*.h ${HERE}/x11/*.cpp ${HERE}/x11/*.h
  ${HERE}/wayland/*.cpp ${HERE}/wayland/*.h ${HERE}/wayland/*/*.cpp ${HERE}/wayland/*/*.h)
add_library(brevio_platform STATIC ${_platform})
pkg_check_modules(BREVIO_PLATFORM_DEPS REQUIRED IMPORTED_TARGET x11 xi xfixes xtst xcb atspi-2 gobject-2.0 gio-2.0
  dbus-1 wayland-client)
target_link_libraries(brevio_platform
  PUBLIC brevio_core Qt6::Gui Qt6::DBus
  PRIVATE PkgConfig::BREVIO_PLATFORM_DEPS brevio_flags)

# A desktop that answers what it is told, for the tests of the flows above the seam; the
# programs never link it.
add_library(brevio_platform_dummy STATIC ${HERE}/dummy/DummyDesktop.cpp ${HERE}/dummy/DummyDesktop.h)
target_link_libraries(brevio_platform_dummy PUBLIC brevio_platform PRIVATE brevio_flags)
