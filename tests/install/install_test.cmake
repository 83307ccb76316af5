# Installs the build into a scratch prefix, checks what lands there and runs
# every installed tool. Run by ctest:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -DTOOLS=<a,b> -DVERSION=<x.y.z>
#         -DBINDIR=<bin> -DMANDIR=<man> -DDOCDIR=<doc> -P install_test.cmake
# (the directories relative to the prefix, as the build installs them).
cmake_minimum_required(VERSION 3.18)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

string(REPLACE "," ";" tools "${TOOLS}")
set(expected "${DOCDIR}/README.md" "${DOCDIR}/bad-inputs.md")
foreach(tool ${tools})
  list(APPEND expected "${BINDIR}/${tool}" "${MANDIR}/man1/${tool}.1")
endforeach()
foreach(file ${expected})
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed tools run from the prefix: --version names the tool and the
# project's version, --help succeeds.
foreach(tool ${tools})
  execute_process(COMMAND "${PREFIX}/${BINDIR}/${tool}" --version
                  RESULT_VARIABLE status OUTPUT_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "(^|\n)${tool} ${VERSION}\n")
    message(FATAL_ERROR "${tool} --version gave status ${status} and:\n${output}")
  endif()
  execute_process(COMMAND "${PREFIX}/${BINDIR}/${tool}" --help
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} --help gave status ${status}")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
