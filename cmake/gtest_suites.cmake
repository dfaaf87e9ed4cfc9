# One CTest test per GoogleTest suite instead of one per test case.
#
# Every test case in its own process made the sanitizer start-up (about half a
# second of processor time under ASan) the largest cost of the run, and that
# cost grows with every test. A suite runs in one process, so a test program of
# a few hundred cases starts a few dozen processes; CTest still runs the suites
# of all programs side by side, and a failing suite's output (shown with
# --output-on-failure) names each failing case. Death tests re-execute the
# program for each death statement ("threadsafe" style), so they never fork a
# process that other tests have filled with threads.
#
# The suites are listed after each link, as gtest_discover_tests does, so that
# a new suite needs no change here. Each suite also writes its cases' results
# to <build>/test-results/<program>.<suite>.xml, and has a time limit
# (gtest_suites_list.cmake). A case that crashes ends its suite's process: it
# is the last "[ RUN      ]" line of the suite's output, with no "[       OK ]"
# or "[  FAILED  ]" line after it, and the cases after it do not run, so
# suites are kept to a few dozen cases.

set(TROVIK_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_list.cmake)

function(add_gtest_suites target)
  cmake_parse_arguments(ARG "" "PREFIX" "ENVIRONMENT" ${ARGN})
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_PREFIX=${ARG_PREFIX}"
            -D "TEST_ENVIRONMENT=${environment}"
            -D "RESULTS_DIR=${CMAKE_BINARY_DIR}/test-results"
            -D "OUTPUT_FILE=${list_file}"
            -P ${TROVIK_GTEST_SUITES_SCRIPT}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  # The listing is made after each link: a changed script (a new time limit,
  # say) links the program again so that the listing follows it.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TROVIK_GTEST_SUITES_SCRIPT})
endfunction()
