# The small shared types every layer uses: AppError, CancelToken, Text, Input.
add_library(brevio_core STATIC ${HERE}/Text.cpp ${HERE}/Text.h ${HERE}/Input.cpp ${HERE}/Input.h ${HERE}/AppError.h ${HERE}/CancelToken.h)
target_include_directories(brevio_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(brevio_core PUBLIC Qt6::Core PRIVATE PkgConfig::ICU brevio_flags)
