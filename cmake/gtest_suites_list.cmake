# Run at build time by add_gtest_suites: lists the suites of one GoogleTest
# program and writes a CTest file with one test per suite.
#
# --gtest_list_tests prints each suite unindented and ending in "." (a typed
# or parameterised suite may carry a "# TypeParam = ..." comment), then its
# cases indented below it.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${listing_errors}")
endif()

get_filename_component(program ${TEST_EXECUTABLE} NAME)
# Suites whose tests start threads end their names in "_threads" (before
# "_death" for death tests); they also get the label "threads", which
# "make tsan" runs under ThreadSanitizer.
set(threads_pattern "_threads(_death)?$")
# Brackets and semicolons in the listing's comments would split CMake's list
# elements; suite names never hold them.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# The environment comes "|"-separated: a ";" does not survive the build command.
string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
set(content "")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(name "${TEST_PREFIX}${suite}")
    string(REPLACE "/" "_" result_name "${suite}")
    set(labels ${program})
    if(suite MATCHES "${threads_pattern}")
      set(labels "${program};threads")
    endif()
    string(APPEND content
      "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=]"
      " [=[--gtest_output=xml:${RESULTS_DIR}/${program}.${result_name}.xml]=])\n"
      "set_tests_properties([=[${name}]=] PROPERTIES ENVIRONMENT [=[${environment}]=] LABELS [=[${labels}]=])\n")
  endif()
endforeach()
list(LENGTH suites count)
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
endif()
file(WRITE "${OUTPUT_FILE}" "${content}")
