# The subsystems: one static library per folder under src/, named
# tessel_<folder>, linked to the subsystems it uses and nothing above them.
#
#   tessel_subsystem(<folder> [USES <folder>...] [LIBRARIES <target>...])
#
# Subsystems are declared from the bottom layer up, and a subsystem may use
# only those declared before it, so the declarations cannot form a cycle; a
# call into a layer that was not declared fails to link. A folder holding only
# headers (or none yet) gives an interface library, so that the declaration
# stands as the folder grows. tessel_check_layers() adds a test that every
# #include "<folder>/..." in src/ is of the subsystem's own folder or of one it
# declares it uses, so that the declarations list each layer's real uses.

set(TESSEL_SUBSYSTEMS "")

function(tessel_subsystem folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LIBRARIES")
  set(target tessel_${folder})
  set(used_targets "")
  foreach(used IN LISTS arg_USES)
    if(NOT used IN_LIST TESSEL_SUBSYSTEMS)
      message(FATAL_ERROR "Subsystem ${folder} uses ${used}, which is not declared before it")
    endif()
    list(APPEND used_targets tessel_${used})
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${used_targets} ${arg_LIBRARIES})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${used_targets} ${arg_LIBRARIES})
  endif()

  set(TESSEL_USES_${folder} ${folder} ${arg_USES} PARENT_SCOPE)
  set(TESSEL_SUBSYSTEMS ${TESSEL_SUBSYSTEMS} ${folder} PARENT_SCOPE)
endfunction()

# Every folder under src/ must be a declared subsystem; adds the include test.
function(tessel_check_layers)
  file(GLOB entries LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*)
  set(layers "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
      get_filename_component(folder ${entry} NAME)
      if(NOT folder IN_LIST TESSEL_SUBSYSTEMS)
        message(FATAL_ERROR "src/${folder} is not a declared subsystem: add tessel_subsystem(${folder} USES ...) "
                            "to CMakeLists.txt at its place in the layers")
      endif()
    endif()
  endforeach()
  foreach(folder IN LISTS TESSEL_SUBSYSTEMS)
    string(REPLACE ";" "," uses "${TESSEL_USES_${folder}}")
    list(APPEND layers "${folder}:${uses}")
  endforeach()
  string(REPLACE ";" " " layers "${layers}")
  add_test(NAME Layers.IncludesStayWithinTheDeclaredUses
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src "-DLAYERS=${layers}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
endfunction()
