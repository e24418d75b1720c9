# AppState and its actions. Each source's action lives in its own *Actions.cpp
# and links that source's library when it exists.
file(GLOB _actions CONFIGURE_DEPENDS ${HERE}/*Actions.cpp)
add_library(brevio_state STATIC ${HERE}/AppState.cpp ${HERE}/AppState.h ${HERE}/Choices.cpp ${HERE}/Choices.h ${_actions})
target_link_libraries(brevio_state
  PUBLIC brevio_core brevio_summarize brevio_model Qt6::Core
    $<TARGET_NAME_IF_EXISTS:brevio_web>
    $<TARGET_NAME_IF_EXISTS:brevio_documents>
    $<TARGET_NAME_IF_EXISTS:brevio_capture>
    $<TARGET_NAME_IF_EXISTS:brevio_selection>
  PRIVATE brevio_flags)
