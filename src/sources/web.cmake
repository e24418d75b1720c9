# HTMLText: web pages to reader text (also decodes entities for the DOCX reader).
add_library(brevio_web STATIC ${HERE}/HTMLText.cpp ${HERE}/HTMLText.h ${HERE}/HTMLScan.cpp ${HERE}/HTMLScan.h
                              ${HERE}/HTMLFetch.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(brevio_web PUBLIC brevio_core Qt6::Core Qt6::Network PRIVATE ZLIB::ZLIB brevio_flags)
