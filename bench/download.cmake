# The model download at the model's size from a server on 127.0.0.1: speed and
# how little of the body is held in memory on either side.
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/download/bench_download.cpp)
target_link_libraries(bench_download PRIVATE brevio_model brevio_test_server brevio_flags)
add_test(NAME bench_download COMMAND ${BREVIO_WITH_DESKTOP} --no-xvfb -- $<TARGET_FILE:bench_download>)
set_tests_properties(bench_download PROPERTIES LABELS bench TIMEOUT 600)
