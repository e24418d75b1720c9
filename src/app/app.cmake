# brevio: the tray application.
add_executable(brevio ${HERE}/main.cpp)
target_link_libraries(brevio PRIVATE brevio_shell brevio_flags)
install(TARGETS brevio RUNTIME DESTINATION bin)
