# The CPU code the programs carry, chosen at run time, beside llama.cpp built
# for this processor alone.
add_test(NAME bench_cpu
  COMMAND ${HERE}/cpu-bench ${PROJECT_SOURCE_DIR} $<TARGET_FILE:make_test_model> ${BREVIO_QWEN2_VOCAB}
    ${BREVIO_LLAMA_BIN} $<TARGET_FILE:brevio-cli>)
set_tests_properties(bench_cpu PROPERTIES LABELS bench TIMEOUT 3600)
