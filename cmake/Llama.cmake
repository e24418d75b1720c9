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

# What the programs load from lib/brevio beside their bin folder, in this build
# tree and where they are installed: llama.cpp and the ggml core, built for any
# x86-64 processor; the CPU backend once per processor family, of which the
# programs load the best one at run time (Devices); and llama.cpp's Vulkan
# backend (scripts/llama-build --vulkan): built from the same source where the
# system's Vulkan headers can build it, otherwise its publisher's build of the
# same release (checked against llama.lock) with the libggml-base.so it was
# linked with.
set(BREVIO_BACKENDS)
set(BREVIO_LIBDIR ${CMAKE_BINARY_DIR}/lib/brevio)
if(NOT BREVIO_LLAMA_SOURCE)
  # Each library under its soname, the name the programs ask the loader for.
  foreach(_lib llama ggml ggml-base)
    file(GLOB _candidates ${_llama_root}/lib/lib${_lib}.so.*)
    list(SORT _candidates COMPARE NATURAL)
    list(LENGTH _candidates _count)
    if(_count EQUAL 0)
      message(FATAL_ERROR "${_llama_root}/lib has no lib${_lib}.so: the llama.cpp build there is not the shared one "
        "that scripts/llama-build makes")
    endif()
    list(GET _candidates 0 _soname)  # libX.so.0 sorts before libX.so.0.1.2
    get_filename_component(_name ${_soname} NAME)
    configure_file(${_soname} ${BREVIO_LIBDIR}/${_name} COPYONLY)
    list(APPEND BREVIO_BACKENDS ${BREVIO_LIBDIR}/${_name})
  endforeach()
  file(GLOB _variants ${BREVIO_LLAMA_BIN}/libggml-cpu-*.so)
  if(NOT _variants)
    message(FATAL_ERROR "${BREVIO_LLAMA_BIN} has no CPU backends (libggml-cpu-*.so): run scripts/llama-build")
  endif()
  foreach(_variant ${_variants})
    get_filename_component(_name ${_variant} NAME)
    configure_file(${_variant} ${BREVIO_LIBDIR}/${_name} COPYONLY)
    list(APPEND BREVIO_BACKENDS ${BREVIO_LIBDIR}/${_name})
  endforeach()

  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/llama-build --vulkan
    OUTPUT_VARIABLE _vulkan OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${_vulkan}/.complete)
    message(FATAL_ERROR "llama.cpp's Vulkan backend is missing from ${_vulkan}: run scripts/llama-build")
  endif()
  configure_file(${_vulkan}/libggml-vulkan.so ${BREVIO_LIBDIR}/libggml-vulkan.so COPYONLY)
  list(APPEND BREVIO_BACKENDS ${BREVIO_LIBDIR}/libggml-vulkan.so)
  if(EXISTS ${_vulkan}/libggml-base.so)
    set(BREVIO_VULKAN_BUILD prebuilt)
    configure_file(${_vulkan}/libggml-base.so ${BREVIO_LIBDIR}/libggml-base.so COPYONLY)
    list(APPEND BREVIO_BACKENDS ${BREVIO_LIBDIR}/libggml-base.so)
  else()
    # Built here, it runs on the programs' own ggml core: a prebuilt core left
    # from an earlier configuration would only be loaded for nothing.
    set(BREVIO_VULKAN_BUILD source)
    file(REMOVE ${BREVIO_LIBDIR}/libggml-base.so)
  endif()
  install(FILES ${BREVIO_BACKENDS} DESTINATION lib/brevio)
  # The programs find llama.cpp there, in the build tree as where they are
  # installed, so the tests run what a user's installation runs.
  set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib/brevio")
endif()
