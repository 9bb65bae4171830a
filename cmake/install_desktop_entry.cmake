# Run by `cmake --install`: the prefix is known only now, and the desktop entry names the program by
# its installed path, so that a desktop starts it with a link whether or not its folder is on PATH.
set(bindir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_BINDIR}")
file(MAKE_DIRECTORY "${bindir}")
message(STATUS "Installing: ${bindir}/quarn")
file(CREATE_LINK "${QUARN_BIN_TO_PROGRAM}" "${bindir}/quarn" SYMBOLIC)

set(QUARN_DESKTOP_EXEC "${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_BINDIR}/quarn")
# The Exec key's rules: characters that would need escaping inside quotes are refused, and a path
# with other reserved characters is quoted.
if(QUARN_DESKTOP_EXEC MATCHES "[\"`$\\\\\n]")
  message(FATAL_ERROR "The install prefix holds a character a desktop entry cannot name: ${CMAKE_INSTALL_PREFIX}")
endif()
if(QUARN_DESKTOP_EXEC MATCHES "[ \t'><~|&;*?#()=%]")
  set(QUARN_DESKTOP_EXEC "\"${QUARN_DESKTOP_EXEC}\"")
endif()
configure_file("${QUARN_DESKTOP_TEMPLATE}" "${QUARN_DESKTOP_STAGING}" @ONLY)
file(INSTALL "${QUARN_DESKTOP_STAGING}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_DATADIR}/applications")
