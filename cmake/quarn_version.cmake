# The program's version text, from the four numbers of a project() version: major.minor.patch+build
# (the fourth number is the build). The Windows version block takes the four numbers, everything else
# the text.
function(quarn_version_text out_var version)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "the project version must have four numbers (major.minor.patch.build): ${version}")
  endif()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  list(GET parts 3 build)
  set(${out_var} "${major}.${minor}.${patch}+${build}" PARENT_SCOPE)
endfunction()

# Writes <folder>/quarn_version.h, the header the resource script and the code read the version from.
function(quarn_write_version_header folder version)
  quarn_version_text(QUARN_APP_VERSION "${version}")
  string(REPLACE "." "," QUARN_VERSION_NUMBERS "${version}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quarn_version.h.in ${folder}/quarn_version.h @ONLY)
endfunction()
