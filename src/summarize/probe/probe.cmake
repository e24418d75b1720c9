# brevio-vulkan-devices: lists the Vulkan devices for the programs, in a process
# of its own. Asking the loader loads every installed driver, and Mesa's (lavapipe,
# radv) bring LLVM, which never unloads: 44 MB a program would keep for the rest
# of its run although no device of theirs is used. It lies beside the backends.
add_executable(brevio-vulkan-devices ${HERE}/main.cpp)
target_link_libraries(brevio-vulkan-devices PRIVATE brevio_flags ${CMAKE_DL_LIBS})
set_target_properties(brevio-vulkan-devices PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BREVIO_LIBDIR})
install(TARGETS brevio-vulkan-devices RUNTIME DESTINATION lib/brevio)
