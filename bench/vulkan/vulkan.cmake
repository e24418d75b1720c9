# llama.cpp's Vulkan backend built from the pinned source beside its
# publisher's build of the same release, on Mesa's lavapipe.
add_test(NAME bench_vulkan
  COMMAND ${HERE}/vulkan-bench ${PROJECT_SOURCE_DIR} $<TARGET_FILE:make_test_model> ${BREVIO_QWEN2_VOCAB}
    ${BREVIO_LLAMA_BIN} $<TARGET_FILE:brevio-cli>)
set_tests_properties(bench_vulkan PROPERTIES LABELS bench TIMEOUT 3600)
