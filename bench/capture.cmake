# Text recognition speed: our OCR beside the tesseract command line on the same images.
add_executable(bench_ocr ${CMAKE_CURRENT_LIST_DIR}/capture/bench_ocr.cpp)
target_include_directories(bench_ocr PRIVATE ${PROJECT_SOURCE_DIR}/tests/capture)
target_link_libraries(bench_ocr PRIVATE brevio_ocr Qt6::Gui brevio_flags)
add_test(NAME bench_ocr COMMAND ${BREVIO_WITH_DESKTOP} --no-xvfb -- $<TARGET_FILE:bench_ocr>)
set_tests_properties(bench_ocr PROPERTIES LABELS bench TIMEOUT 600)
