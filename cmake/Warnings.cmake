# Warnings for Brevio's own code only; llama.cpp and Qt are built or included
# as system code and never see these flags. They are errors in the project's own
# test builds and CI (the Makefile's build trees), not in an installation's or
# a package's build, where a newer compiler's new warning must not stop it.
option(BREVIO_WERROR "Treat Brevio's warnings as errors" OFF)
add_library(brevio_warnings INTERFACE)
target_compile_options(brevio_warnings INTERFACE -Wall -Wextra)
if(BREVIO_WERROR)
  target_compile_options(brevio_warnings INTERFACE -Werror -Wno-error=deprecated-declarations)
endif()

# Sanitizers instrument our targets (and tests), not the dependencies.
add_library(brevio_sanitize INTERFACE)
if(BREVIO_SANITIZE)
  target_compile_options(brevio_sanitize INTERFACE -fsanitize=${BREVIO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(brevio_sanitize INTERFACE -fsanitize=${BREVIO_SANITIZE})
  if(BREVIO_FUZZ)
    # Coverage feedback for libFuzzer from every library a fuzzer links.
    target_compile_options(brevio_sanitize INTERFACE -fsanitize=fuzzer-no-link)
  endif()
  if(BREVIO_SANITIZE MATCHES "thread")
    # Qt's headers use std::atomic_thread_fence, which TSan cannot model; it warns for every file.
    target_compile_options(brevio_sanitize INTERFACE -Wno-tsan)
  endif()
endif()

# Every Brevio target links this.
add_library(brevio_flags INTERFACE)
target_link_libraries(brevio_flags INTERFACE brevio_warnings brevio_sanitize)
target_compile_definitions(brevio_flags INTERFACE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
  BREVIO_VERSION="${PROJECT_VERSION}" BREVIO_APP_ID="${BREVIO_APP_ID}")
