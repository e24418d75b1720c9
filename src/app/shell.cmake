# The popover's window with its content, as the application and the view tests host it
# (no Qt Widgets: the view tests run a QGuiApplication).
add_library(brevio_popover STATIC ${HERE}/PopoverContent.cpp ${HERE}/PopoverContent.h
  ${HERE}/PopoverWindow.cpp ${HERE}/PopoverWindow.h)
target_link_libraries(brevio_popover PUBLIC brevio_ui brevio_platform Qt6::Quick PRIVATE brevio_flags)

# The tray application's shell as a library, so that the brevio program and its
# test build share every line of it.
add_library(brevio_shell STATIC
  ${HERE}/AppDelegate.cpp ${HERE}/AppDelegate.h
  ${HERE}/PopoverPlacement.cpp ${HERE}/PopoverPlacement.h
  ${HERE}/SingleInstance.cpp ${HERE}/SingleInstance.h
  ${HERE}/StartAtLogin.cpp ${HERE}/StartAtLogin.h
  ${HERE}/TrayToolTip.cpp ${HERE}/TrayToolTip.h)
target_link_libraries(brevio_shell
  PUBLIC brevio_popover brevio_state brevio_model brevio_platform Qt6::Widgets Qt6::Quick Qt6::Qml Qt6::Network Qt6::Svg
    brevio_ui
  PRIVATE brevio_flags)
qt_add_resources(brevio_shell brevio_shell_icons PREFIX /brevio BASE ${PROJECT_SOURCE_DIR}/data
  FILES ${PROJECT_SOURCE_DIR}/data/brevio.svg ${PROJECT_SOURCE_DIR}/data/brevio-symbolic.svg)
