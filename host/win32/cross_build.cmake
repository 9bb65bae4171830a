# cmake -DSOURCE=<this folder> -DBINARY=<build folder> -DVERSION=<the main project's version> -P cross_build.cmake
# Configures and builds the Windows sources with the MinGW-w64 cross compiler.
find_program(MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message(FATAL_ERROR "x86_64-w64-mingw32-g++ not found: install mingw-w64")
endif()
set(launcher)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
                        -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/mingw-w64-toolchain.cmake ${launcher}
                        -DQUARN_VERSION=${VERSION}
                RESULT_VARIABLE configured)
if(configured)
  message(FATAL_ERROR "configuring the Windows sources failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE built)
if(built)
  message(FATAL_ERROR "building the Windows sources failed")
endif()
