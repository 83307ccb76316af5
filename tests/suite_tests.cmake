# Registers one CTest test per test suite of the test binary: the suite's
# tests run in one process, with --gtest_filter=<suite>.*. Every test process
# pays the image library's start-up (about 0.2 s, more under the
# sanitizers), which one process per test paid 370 times.
#
# Read by ctest (a directory's TEST_INCLUDE_FILES) with TESSEL_TEST_BINARY
# set; the suites are listed by the binary itself, so that a new test or
# suite needs no change here. A suite that takes long is given its share of
# time in long_tests.cmake, so that ctest starts it first.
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
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot
  # (a parameterised suite's line may carry a comment after it).
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${suite}" "${TESSEL_TEST_BINARY}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  endif()
endforeach()
