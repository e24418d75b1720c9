# Reader throughput on a large realistic page and on a hostile one.
add_executable(bench_web ${CMAKE_CURRENT_LIST_DIR}/bench_web.cpp)
target_include_directories(bench_web PRIVATE ${PROJECT_SOURCE_DIR}/tests/web)
target_link_libraries(bench_web PRIVATE brevio_web brevio_flags)
add_test(NAME bench_web COMMAND bench_web)
set_tests_properties(bench_web PROPERTIES LABELS bench TIMEOUT 600)
