# The tray application's X11 pieces: the global key grab and the pointer watch.
add_library(brevio_shell_x11 STATIC ${HERE}/HotKey.cpp ${HERE}/HotKey.h ${HERE}/OutsideClick.cpp ${HERE}/OutsideClick.h)
pkg_check_modules(BREVIO_SHELL_X11 REQUIRED IMPORTED_TARGET x11 xi xcb)
target_link_libraries(brevio_shell_x11 PUBLIC brevio_base Qt6::Gui PRIVATE PkgConfig::BREVIO_SHELL_X11 brevio_flags)
