# brevio-cli: the command-line front end. Each *Command.cpp registers one subcommand.
file(GLOB _cli_sources CONFIGURE_DEPENDS ${HERE}/*.cpp ${HERE}/*.h)
add_executable(brevio-cli ${_cli_sources})
target_link_libraries(brevio-cli PRIVATE brevio_state Qt6::Core Qt6::Gui brevio_flags)
install(TARGETS brevio-cli RUNTIME DESTINATION bin)
