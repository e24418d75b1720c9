# ModelManager: the model file's place, readiness and download.
file(GLOB _model_sources CONFIGURE_DEPENDS ${HERE}/*.cpp ${HERE}/*.h)
add_library(brevio_model STATIC ${_model_sources})
target_link_libraries(brevio_model PUBLIC brevio_core Qt6::Core Qt6::Network PRIVATE brevio_netmessages brevio_flags)
target_compile_definitions(brevio_model PRIVATE BREVIO_MODEL_URL="${BREVIO_MODEL_URL}")
