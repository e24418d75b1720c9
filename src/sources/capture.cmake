# ScreenGrab: captures with maim, the window list, text recognition of the picture.
add_library(brevio_capture STATIC ${HERE}/ScreenGrab.cpp ${HERE}/ScreenGrab.h)
target_link_libraries(brevio_capture PUBLIC brevio_base Qt6::Core PRIVATE brevio_flags)
