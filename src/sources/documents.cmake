# DocumentReader and RtfReader: document files to plain text.
pkg_check_modules(BREVIO_POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
add_library(brevio_documents STATIC
  ${HERE}/DocumentReader.cpp ${HERE}/DocumentReader.h ${HERE}/DocumentFile.cpp ${HERE}/DocumentFile.h
  ${HERE}/PdfReader.cpp ${HERE}/PdfBudget.cpp ${HERE}/PdfBudget.h ${HERE}/DocxReader.cpp ${HERE}/OpenDocumentReader.cpp ${HERE}/RtfReader.cpp ${HERE}/RtfReader.h)
target_link_libraries(brevio_documents PUBLIC brevio_core Qt6::Core Qt6::Gui
  PRIVATE brevio_web brevio_ocr PkgConfig::BREVIO_POPPLER brevio_flags)
