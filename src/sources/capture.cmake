# ScreenGrab: captures with maim, the X11 window list, text recognition of the picture.
pkg_check_modules(BREVIO_XCB REQUIRED IMPORTED_TARGET xcb)
add_library(brevio_capture STATIC ${HERE}/ScreenGrab.cpp ${HERE}/ScreenGrab.h
  ${HERE}/../platform/X11Windows.cpp ${HERE}/../platform/X11Windows.h)
target_link_libraries(brevio_capture PUBLIC brevio_base brevio_ocr Qt6::Core PRIVATE PkgConfig::BREVIO_XCB brevio_flags)
