# SelectionGrabber with the clipboard access it shares with the clipboard actions,
# and its X11 and AT-SPI2 pieces.
pkg_check_modules(BREVIO_SELECTION_DEPS REQUIRED IMPORTED_TARGET x11 xtst xcb atspi-2 gobject-2.0 dbus-1)
add_library(brevio_selection STATIC
  ${HERE}/SelectionGrabber.cpp ${HERE}/SelectionGrabber.h
  ${HERE}/../state/Clipboard.cpp ${HERE}/../state/Clipboard.h
  ${HERE}/../platform/X11Grab.cpp ${HERE}/../platform/X11Grab.h
  ${HERE}/../platform/AtSpiText.cpp ${HERE}/../platform/AtSpiText.h)
target_link_libraries(brevio_selection
  PUBLIC brevio_base Qt6::Gui
  PRIVATE PkgConfig::BREVIO_SELECTION_DEPS brevio_flags)
