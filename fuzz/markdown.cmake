# The output panel's Markdown renderer under libFuzzer; the renderer needs only QtCore.
add_executable(fuzz_markdown ${CMAKE_CURRENT_LIST_DIR}/fuzz_markdown.cpp ${PROJECT_SOURCE_DIR}/src/ui/Markdown.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/MarkdownInline.cpp)
target_include_directories(fuzz_markdown PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(fuzz_markdown PRIVATE Qt6::Core brevio_flags)
target_compile_options(fuzz_markdown PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_markdown PRIVATE -fsanitize=fuzzer)
