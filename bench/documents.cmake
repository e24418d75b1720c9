# PDF text extraction beside pdftotext on the same 100-page file.
add_executable(bench_documents ${CMAKE_CURRENT_LIST_DIR}/bench_documents.cpp)
target_link_libraries(bench_documents PRIVATE brevio_documents documents_fixtures brevio_flags)
add_test(NAME bench_documents COMMAND bench_documents)
set_tests_properties(bench_documents PROPERTIES LABELS bench TIMEOUT 600)
