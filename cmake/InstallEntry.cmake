# Run by `cmake --install`: writes the menu entry with Exec= naming the installed
# program, by name where it lands in /usr/bin (on every PATH), else by its full path
# (a prefix such as ~/.local or /opt, known only now). The desktop portal refuses an
# application whose entry names no program it can find. Set by the caller:
# BREVIO_ENTRY_SOURCE, BREVIO_ENTRY_STAGED, BREVIO_ENTRY_BINDIR, BREVIO_ENTRY_DATADIR.
set(_bindir "${CMAKE_INSTALL_PREFIX}/${BREVIO_ENTRY_BINDIR}")
if(IS_ABSOLUTE "${BREVIO_ENTRY_BINDIR}")
  set(_bindir "${BREVIO_ENTRY_BINDIR}")
endif()
if(_bindir STREQUAL "/usr/bin")
  set(_exec brevio)
else()
  set(_exec "${_bindir}/brevio")
  # A path with spaces or other reserved characters is quoted as desktop entries
  # quote arguments; "%" stands doubled; then the value's own escapes apply.
  if(_exec MATCHES "[^A-Za-z0-9/._+-]")
    string(REPLACE "\\" "\\\\" _exec "${_exec}")
    string(REPLACE "\"" "\\\"" _exec "${_exec}")
    string(REPLACE "`" "\\`" _exec "${_exec}")
    string(REPLACE "$" "\\$" _exec "${_exec}")
    set(_exec "\"${_exec}\"")
  endif()
  string(REPLACE "%" "%%" _exec "${_exec}")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
endif()
file(STRINGS "${BREVIO_ENTRY_SOURCE}" _lines)
set(_entry "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^Exec=")
    set(_line "Exec=${_exec}")
  endif()
  string(APPEND _entry "${_line}\n")
endforeach()
get_filename_component(_name "${BREVIO_ENTRY_SOURCE}" NAME)
file(WRITE "${BREVIO_ENTRY_STAGED}/${_name}" "${_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${BREVIO_ENTRY_DATADIR}/applications" TYPE FILE
  FILES "${BREVIO_ENTRY_STAGED}/${_name}")
