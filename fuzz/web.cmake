# The web reader's text steps and entity decoding under libFuzzer, held to the
# patterns run by the regular-expression engine on small inputs.
add_executable(fuzz_readertext ${CMAKE_CURRENT_LIST_DIR}/fuzz_readertext.cpp)
target_include_directories(fuzz_readertext PRIVATE ${PROJECT_SOURCE_DIR}/tests/web)
target_link_libraries(fuzz_readertext PRIVATE brevio_web brevio_flags)
target_compile_options(fuzz_readertext PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
target_link_options(fuzz_readertext PRIVATE -fsanitize=fuzzer,address,undefined)
# Coverage feedback and sanitizers inside the reader itself; whatever links it gets the runtimes.
target_compile_options(brevio_web PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
target_link_options(brevio_web INTERFACE -fsanitize=address,undefined)
# A bounded run from the seed corpus; new inputs go to the build folder, not the repository.
add_test(NAME fuzz_readertext
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:fuzz_readertext> -runs=300000 -max_len=4096 -timeout=10
    ${CMAKE_CURRENT_BINARY_DIR}/corpus-readertext ${CMAKE_CURRENT_LIST_DIR}/corpus/readertext)
set_tests_properties(fuzz_readertext PROPERTIES LABELS fuzz TIMEOUT 1800)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus-readertext)
