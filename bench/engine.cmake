# The engine on a model of exactly Qwen2.5-1.5B-Instruct's shape and cost
# (random weights, Q4_K_M), beside llama.cpp's own llama-bench.
add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/bench_engine.cpp)
target_link_libraries(bench_engine PRIVATE brevio_summarize llama brevio_flags)
# Stop and a superseding request during a long prompt, through the state object.
add_executable(bench_stop ${CMAKE_CURRENT_LIST_DIR}/bench_stop.cpp)
target_link_libraries(bench_stop PRIVATE brevio_state brevio_flags Qt6::Test)
add_test(NAME bench_engine
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/engine-bench $<TARGET_FILE:make_test_model> ${BREVIO_QWEN2_VOCAB}
    ${BREVIO_LLAMA_BIN} $<TARGET_FILE:bench_engine> $<TARGET_FILE:brevio-cli> $<TARGET_FILE:bench_stop>)
set_tests_properties(bench_engine PROPERTIES LABELS bench TIMEOUT 3600)
