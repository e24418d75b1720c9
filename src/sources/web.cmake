# The words for a failed transfer, shared by the web reader and the model download.
add_library(brevio_netmessages STATIC ${HERE}/NetworkMessages.cpp ${HERE}/NetworkMessages.h)
target_link_libraries(brevio_netmessages PUBLIC brevio_core Qt6::Core Qt6::Network PRIVATE brevio_flags)

# HTMLText: web pages to reader text (also decodes entities for the DOCX reader).
add_library(brevio_web STATIC ${HERE}/HTMLText.cpp ${HERE}/HTMLText.h ${HERE}/HTMLScan.cpp ${HERE}/HTMLScan.h
                              ${HERE}/HTMLFetch.cpp ${HERE}/HTMLBody.cpp ${HERE}/HTMLBody.h)
find_package(ZLIB REQUIRED)
target_link_libraries(brevio_web PUBLIC brevio_core Qt6::Core Qt6::Network PRIVATE brevio_netmessages ZLIB::ZLIB brevio_flags)
