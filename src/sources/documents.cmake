# DocumentReader and RtfReader: document files to plain text.
# Poppler's own text output (its private headers) reads a page's text as pdftotext does.
pkg_check_modules(BREVIO_POPPLER REQUIRED IMPORTED_TARGET poppler-qt6 poppler)
add_library(brevio_documents STATIC
  ${HERE}/DocumentReader.cpp ${HERE}/DocumentReader.h ${HERE}/DocumentFile.cpp ${HERE}/DocumentFile.h
  ${HERE}/PdfReader.cpp ${HERE}/PdfBudget.cpp ${HERE}/PdfBudget.h ${HERE}/PdfText.cpp ${HERE}/PdfText.h ${HERE}/DocxReader.cpp ${HERE}/OpenDocumentReader.cpp ${HERE}/RtfReader.cpp ${HERE}/RtfReader.h)
target_link_libraries(brevio_documents PUBLIC brevio_core Qt6::Core Qt6::Gui
  PRIVATE brevio_web brevio_ocr PkgConfig::BREVIO_POPPLER brevio_flags)
