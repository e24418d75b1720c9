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
# A long text's section notes: kept for a re-run, and made one after another or
# in parallel. Its own test, for its own time: the first pass alone is ten
# prompts of 1,500 tokens and ten notes, many minutes on a loaded machine.
add_test(NAME bench_notes
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/notes-bench $<TARGET_FILE:make_test_model> ${BREVIO_QWEN2_VOCAB}
    ${BREVIO_LLAMA_BIN} $<TARGET_FILE:bench_engine>)
set_tests_properties(bench_notes PROPERTIES LABELS bench TIMEOUT 7200)
