# SelectionGrabber: the selected text of the application in front, through the desktop seam.
add_library(brevio_selection STATIC ${HERE}/SelectionGrabber.cpp ${HERE}/SelectionGrabber.h)
target_link_libraries(brevio_selection PUBLIC brevio_core brevio_platform Qt6::Gui PRIVATE brevio_flags)
