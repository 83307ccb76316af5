# Checks that every #include "<folder>/..." of a file in src/<subsystem>/ names
# the subsystem's own folder or one it declares it uses. Run by ctest:
#   cmake -DSOURCE_DIR=<src> "-DLAYERS=<folder>:<folder>,<used>,<used>... ..." -P check_layers.cmake
cmake_minimum_required(VERSION 3.18)

string(REPLACE " " ";" layers "${LAYERS}")
set(faults "")
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(GET parts 1 uses)
  string(REPLACE "," ";" uses "${uses}")
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST uses)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(APPEND faults "src/${name} includes a header of ${included}, which ${folder} does not declare it uses")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
