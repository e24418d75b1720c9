# What `make install` and `make deb` put on a machine, from this one build: both
# programs (their own rules beside them), the menu entry, the icon in the hicolor
# sizes and its symbolic variant, the AppStream metainfo, the manual pages and the copyright file.
include(GNUInstallDirs)

set(_data ${PROJECT_SOURCE_DIR}/data)
if(NOT EXISTS ${_data}/${BREVIO_APP_ID}.desktop)
  message(FATAL_ERROR "data/${BREVIO_APP_ID}.desktop is missing: the menu entry is named after the application id")
endif()
# The menu entry, with Exec= naming the program where it is installed (cmake/InstallEntry.cmake).
install(CODE "
  set(BREVIO_ENTRY_SOURCE \"${_data}/${BREVIO_APP_ID}.desktop\")
  set(BREVIO_ENTRY_STAGED \"${CMAKE_BINARY_DIR}/entry\")
  set(BREVIO_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(BREVIO_ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallEntry.cmake\")
")

configure_file(${_data}/${BREVIO_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${BREVIO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${BREVIO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon, scalable and rendered at the sizes menus and software centres ask for.
find_program(BREVIO_RSVG_CONVERT rsvg-convert REQUIRED)
set(_icons)
foreach(_size 16 22 24 32 48 64 128 256 512)
  set(_dir ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/apps)
  add_custom_command(OUTPUT ${_dir}/${BREVIO_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${BREVIO_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_dir}/${BREVIO_APP_ID}.png ${_data}/brevio.svg
    DEPENDS ${_data}/brevio.svg
    VERBATIM)
  list(APPEND _icons ${_dir}/${BREVIO_APP_ID}.png)
  install(FILES ${_dir}/${BREVIO_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${_icons})
install(FILES ${_data}/brevio.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${BREVIO_APP_ID}.svg)
# The monochrome variant that StatusNotifierItem trays (Xfce, GNOME, KDE) draw in the panel's colour.
install(FILES ${_data}/brevio-symbolic.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
  RENAME ${BREVIO_APP_ID}-symbolic.svg)

install(FILES ${_data}/man/brevio.1 ${_data}/man/brevio-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_data}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brevio)

# What scripts/make-deb needs to know of this build.
file(WRITE ${CMAKE_BINARY_DIR}/package.env
  "version=${PROJECT_VERSION}\napp_id=${BREVIO_APP_ID}\nhomepage=${BREVIO_HOMEPAGE}\nsanitize=${BREVIO_SANITIZE}\n")
