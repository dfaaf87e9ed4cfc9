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
# A hung suite fails after its time limit ("***Timeout" beside its name)
# instead of running until CI's own limit. Alone on an 8-core machine no
# suite takes 10 s under the address sanitizer, nor 20 s under
# ThreadSanitizer; the limit leaves room for a loaded two-core machine. The
# slowest under ThreadSanitizer are named below with a longer limit (the
# kernels' checks over large inputs, the tree builder's, and the stack
# overflows whose crash reports are written synchronously), in seconds.
set(suite_timeout 180)
set(longer_suite_timeouts
  "tests_zlcore math_kernels_sse 360"
  "tests_gamesup box_tree_builder 360"
  "tests_system engine_thread_crash_threads 360"
)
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
    set(timeout ${suite_timeout})
    foreach(entry IN LISTS longer_suite_timeouts)
      if(entry MATCHES "^${program} ([^ ]+) ([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(timeout ${CMAKE_MATCH_2})
      endif()
    endforeach()
    string(APPEND content
      "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=]"
      " [=[--gtest_output=xml:${RESULTS_DIR}/${program}.${result_name}.xml]=])\n"
      "set_tests_properties([=[${name}]=] PROPERTIES ENVIRONMENT [=[${environment}]=] LABELS [=[${labels}]=]"
      " TIMEOUT ${timeout})\n")
  endif()
endforeach()
list(LENGTH suites count)
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
endif()
file(WRITE "${OUTPUT_FILE}" "${content}")
