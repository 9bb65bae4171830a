# quarn_layer(<layer> [EXCLUDE <regex>] DEPS <targets…>)
# Builds the static library quarn_<layer> from the folders cmake/layers.cmake gives the layer.
function(quarn_layer layer)
  cmake_parse_arguments(arg "" "EXCLUDE" "DEPS" ${ARGN})
  set(sources)
  foreach(dir ${QUARN_LAYER_${layer}})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp
         ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/win32/") # Windows-only sources: built by host/win32/CMakeLists.txt
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  set(resources ${sources})
  list(FILTER resources INCLUDE REGEX "\\.qrc$")
  list(FILTER sources EXCLUDE REGEX "\\.qrc$")
  add_library(quarn_${layer} STATIC ${sources})
  target_link_libraries(quarn_${layer} PUBLIC ${arg_DEPS})
  if(resources)
    quarn_resources(quarn_${layer} ${resources})
  endif()
  if(TARGET quarn_i18n_headers)
    add_dependencies(quarn_${layer} quarn_i18n_headers)
  endif()
endfunction()

# quarn_resources(<library> <qrc files…>)
# Compiles Qt resource files into a static library of their own, <library>_resources, linked by
# <library>. A target's resource compiler waits until every library the target links is built,
# and the target's sources wait for its resources: inside <library> no source would compile before
# the layers below were linked. The code reading a resource names it with Q_INIT_RESOURCE, which
# keeps it in the link.
function(quarn_resources library)
  add_library(${library}_resources STATIC ${ARGN})
  target_link_libraries(${library}_resources PRIVATE Qt6::Core)
  set_target_properties(${library}_resources PROPERTIES AUTOMOC OFF)
  target_link_libraries(${library} PRIVATE ${library}_resources)
endfunction()
