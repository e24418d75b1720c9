# Includes every *.cmake fragment in the current folder and one level below;
# each defines one target and sees HERE, the fragment's own folder.
macro(brevio_include_fragments)
  file(GLOB _fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cmake)
  list(SORT _fragments)
  foreach(_fragment IN LISTS _fragments)
    get_filename_component(HERE ${_fragment} DIRECTORY)
    include(${_fragment})
  endforeach()
endmacro()
