# Registers the test binary's suites with CTest. Every test process pays the
# image library's start-up (about 0.1 s, 0.3 s under the sanitizers), which
# one process per suite paid 120 times. So the long suites (long_tests.cmake)
# run one per process, with --gtest_filter=<suite>.*, and are given their
# share of time, so that ctest starts them first; the other suites, which
# take a second or less each, run in a few batches, one process each, named
# "Suites.<n>", whose filter lists their suites in the binary's order.
#
# Read by ctest (a directory's TEST_INCLUDE_FILES) with TESSEL_TEST_BINARY
# set; the suites are listed by the binary itself, so that a new test or
# suite needs no change here.
if(NOT EXISTS "${TESSEL_TEST_BINARY}")
  add_test(TestBinary.IsBuilt "${TESSEL_TEST_BINARY}")
  return()
endif()
execute_process(COMMAND "${TESSEL_TEST_BINARY}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  add_test(TestBinary.ListsItsTests "${TESSEL_TEST_BINARY}" --gtest_list_tests)
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/long_tests.cmake")
set(long_names "")
set(long_costs "")
while(tessel_long_tests)
  list(POP_FRONT tessel_long_tests name cost)
  list(APPEND long_names "${name}")
  list(APPEND long_costs "${cost}")
endwhile()

set(short_suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot
  # (a parameterised suite's line may carry a comment after it).
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND long_names "${suite}" long)
    if(long EQUAL -1)
      list(APPEND short_suites "${suite}")
    else()
      list(GET long_costs ${long} cost)
      add_test("${suite}" "${TESSEL_TEST_BINARY}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1" COST ${cost})
    endif()
  endif()
endforeach()

# Eight batches keep eight processors busy while the long suites end.
list(LENGTH short_suites count)
set(batches 8)
set(first 0)
foreach(batch RANGE 1 ${batches})
  # The remaining suites shared out evenly over the remaining batches.
  math(EXPR size "(${count} - ${first} + ${batches} - ${batch}) / (${batches} - ${batch} + 1)")
  if(size GREATER 0)
    list(SUBLIST short_suites ${first} ${size} members)
    list(TRANSFORM members APPEND ".*")
    string(REPLACE ";" ":" filter "${members}")
    add_test("Suites.${batch}" "${TESSEL_TEST_BINARY}" "--gtest_filter=${filter}")
    set_tests_properties("Suites.${batch}" PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
    math(EXPR first "${first} + ${size}")
  endif()
endforeach()
