# llama.cpp: the pinned build from scripts/llama-build (found through
# CMAKE_PREFIX_PATH), or any checkout named by BREVIO_LLAMA_SOURCE.
if(BREVIO_LLAMA_SOURCE)
  set(LLAMA_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(LLAMA_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(LLAMA_BUILD_SERVER OFF CACHE BOOL "" FORCE)
  set(LLAMA_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
  set(LLAMA_OPENSSL OFF CACHE BOOL "" FORCE)
  set(GGML_NATIVE ON CACHE BOOL "")
  set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
  add_subdirectory(${BREVIO_LLAMA_SOURCE} ${CMAKE_BINARY_DIR}/llama.cpp EXCLUDE_FROM_ALL SYSTEM)
  set(BREVIO_QWEN2_VOCAB ${BREVIO_LLAMA_SOURCE}/models/ggml-vocab-qwen2.gguf)
  set(BREVIO_LLAMA_BIN "")
else()
  find_package(llama CONFIG REQUIRED)
  find_package(ggml CONFIG REQUIRED)
  # The pinned build keeps the Qwen2 tokenizer and the benchmark tools beside the libraries.
  get_filename_component(_llama_root "${llama_DIR}/../../.." ABSOLUTE)
  set(BREVIO_QWEN2_VOCAB ${_llama_root}/ggml-vocab-qwen2.gguf)
  set(BREVIO_LLAMA_BIN ${_llama_root}/bin)
endif()

# llama.cpp's Vulkan backend, from its publisher's build of the same release
# (scripts/llama-build --prebuilt, checked against llama.lock): Debian 12's Vulkan
# headers are too old to build it. Loaded at run time from lib/brevio beside
# the programs' bin folder, in this build tree and where they are installed.
set(BREVIO_BACKENDS)
if(NOT BREVIO_LLAMA_SOURCE)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/llama-build --prebuilt
    OUTPUT_VARIABLE _prebuilt OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${_prebuilt}/.complete)
    message(FATAL_ERROR "The prebuilt llama.cpp backends are missing from ${_prebuilt}: run scripts/llama-build")
  endif()
  foreach(_lib libggml-base.so libggml-vulkan.so)
    configure_file(${_prebuilt}/${_lib} ${CMAKE_BINARY_DIR}/lib/brevio/${_lib} COPYONLY)
    list(APPEND BREVIO_BACKENDS ${CMAKE_BINARY_DIR}/lib/brevio/${_lib})
  endforeach()
  install(FILES ${BREVIO_BACKENDS} DESTINATION lib/brevio)
endif()
