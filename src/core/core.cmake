# The small shared types every layer uses: AppError, CancelToken, Text, Input.
add_library(brevio_core STATIC ${HERE}/Places.cpp ${HERE}/Places.h ${HERE}/Text.cpp ${HERE}/Text.h ${HERE}/Input.cpp ${HERE}/Input.h ${HERE}/AppError.h ${HERE}/CancelToken.h)
target_include_directories(brevio_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# Debian's encoding detector, for text that is not UTF-8.
pkg_check_modules(BREVIO_UCHARDET REQUIRED IMPORTED_TARGET uchardet)
target_link_libraries(brevio_core PUBLIC Qt6::Core PRIVATE PkgConfig::ICU PkgConfig::BREVIO_UCHARDET brevio_flags)
