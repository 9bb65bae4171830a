# cmake -DSOURCE=<this folder> -DBINARY=<build folder> -DCXX=<clang++> -P build_fuzzers.cmake
# Configures and builds the fuzz harnesses with clang, apart from the product's build.
set(launcher)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_CXX_COMPILER=${CXX} ${launcher}
                RESULT_VARIABLE configured)
if(configured)
  message(FATAL_ERROR "configuring the fuzz harnesses failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE built)
if(built)
  message(FATAL_ERROR "building the fuzz harnesses failed")
endif()
