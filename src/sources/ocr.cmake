# OCR: text recognition of bitmaps and image files (Tesseract, QImage, libheif).
pkg_check_modules(BREVIO_TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(BREVIO_HEIF REQUIRED IMPORTED_TARGET libheif)
add_library(brevio_ocr STATIC ${HERE}/OCR.cpp ${HERE}/OCR.h ${HERE}/OcrImage.cpp ${HERE}/OcrImage.h
  ${HERE}/OcrLanguages.cpp ${HERE}/OcrLanguages.h)
target_link_libraries(brevio_ocr PUBLIC brevio_core Qt6::Core Qt6::Gui
  PRIVATE PkgConfig::BREVIO_TESSERACT PkgConfig::BREVIO_HEIF brevio_flags)
