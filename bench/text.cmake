# The memory of a plain-text read over its input's size.
add_executable(bench_text ${CMAKE_CURRENT_LIST_DIR}/bench_text.cpp)
target_link_libraries(bench_text PRIVATE brevio_documents brevio_flags)
add_test(NAME bench_text COMMAND bench_text)
set_tests_properties(bench_text PROPERTIES LABELS bench TIMEOUT 300)
