# The tray application as a user meets it: memory at rest, during a summary and
# after the keep-alive, and the hot key's time to the first streamed piece.
add_executable(bench_app ${CMAKE_CURRENT_LIST_DIR}/app/bench_app.cpp ${PROJECT_SOURCE_DIR}/tests/shell/ShellDriver.cpp)
target_include_directories(bench_app PRIVATE ${PROJECT_SOURCE_DIR}/tests/shell ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_app PRIVATE BREVIO_SHELL_SCREENSHOTS="screenshots/bench")
target_link_libraries(bench_app PRIVATE brevio_summarize Qt6::Gui Qt6::Network Qt6::Test brevio_flags)
add_dependencies(bench_app brevio-test-build)
add_test(NAME bench_app COMMAND ${CMAKE_CURRENT_LIST_DIR}/app/app-bench $<TARGET_FILE:make_test_model>
  ${BREVIO_QWEN2_VOCAB} ${BREVIO_LLAMA_BIN} ${BREVIO_WITH_DESKTOP} $<TARGET_FILE:bench_app>)
set_tests_properties(bench_app PROPERTIES LABELS bench TIMEOUT 3600)
