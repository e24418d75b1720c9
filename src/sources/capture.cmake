# ScreenGrab: a capture through the desktop seam, read by text recognition.
add_library(brevio_capture STATIC ${HERE}/ScreenGrab.cpp ${HERE}/ScreenGrab.h)
target_link_libraries(brevio_capture PUBLIC brevio_core brevio_ocr brevio_platform Qt6::Core PRIVATE brevio_flags)
