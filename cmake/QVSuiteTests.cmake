# Run by ctest (through TEST_INCLUDE_FILES) to register one test per GoogleTest suite of a test
# program. A process per test case spent most of the test stages' processor time starting the
# program (tens of shared libraries, sanitizer start-up and leak checks); a process per suite keeps
# ctest's parallelism and labels at a fraction of that cost.
#
# Set by the include file that qv_add_tests writes:
#   QV_SUITE_EXE      the test program
#   QV_SUITE_DIR      working directory of its runs
#   QV_SUITE_LABEL    ctest label of its suites
#   QV_SUITE_FILTER   GoogleTest filter of what ctest runs another way ("-A.*:B.*"), or empty
#   QV_SUITE_LIST     cache of the listing, refreshed when the program is newer
#   QV_SUITE_TIMEOUT  seconds a whole suite may take

if(NOT EXISTS "${QV_SUITE_EXE}")
  # Not built (a partial build): say so instead of silently running fewer tests.
  get_filename_component(qv_suite_prog "${QV_SUITE_EXE}" NAME)
  add_test("${qv_suite_prog}_NOT_BUILT" "${QV_SUITE_EXE}")
  set_tests_properties("${qv_suite_prog}_NOT_BUILT" PROPERTIES LABELS "${QV_SUITE_LABEL}")
  return()
endif()

if(QV_SUITE_FILTER AND NOT QV_SUITE_FILTER MATCHES "^-")
  message(FATAL_ERROR "qv suites: only a negative filter can be combined with a suite (${QV_SUITE_FILTER})")
endif()

if(NOT EXISTS "${QV_SUITE_LIST}" OR "${QV_SUITE_EXE}" IS_NEWER_THAN "${QV_SUITE_LIST}")
  set(qv_suite_args --gtest_list_tests)
  if(QV_SUITE_FILTER)
    list(APPEND qv_suite_args "--gtest_filter=${QV_SUITE_FILTER}")
  endif()
  execute_process(COMMAND "${QV_SUITE_EXE}" ${qv_suite_args}
    WORKING_DIRECTORY "${QV_SUITE_DIR}"
    OUTPUT_VARIABLE qv_suite_out
    RESULT_VARIABLE qv_suite_rc
    TIMEOUT 60)
  if(NOT qv_suite_rc EQUAL 0)
    message(FATAL_ERROR "qv suites: listing ${QV_SUITE_EXE} failed (${qv_suite_rc}):\n${qv_suite_out}")
  endif()
  # Suite lines start in column one and end in "." ("Prefix/Suite.  # TypeParam = ..." for
  # parameterised and typed suites); case lines are indented.
  string(REPLACE ";" "\\;" qv_suite_out "${qv_suite_out}")
  string(REPLACE "\n" ";" qv_suite_lines "${qv_suite_out}")
  set(qv_suites)
  foreach(line IN LISTS qv_suite_lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      list(APPEND qv_suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES qv_suites)
  file(WRITE "${QV_SUITE_LIST}" "set(qv_suites [==[${qv_suites}]==])\n")
endif()

include("${QV_SUITE_LIST}")
foreach(suite IN LISTS qv_suites)
  add_test("${suite}" "${QV_SUITE_EXE}" "--gtest_filter=${suite}.*${QV_SUITE_FILTER}")
  # A suite whose every case skipped (no display, no multicast route) shows as skipped; one with a
  # case that ran shows its result.
  set_tests_properties("${suite}" PROPERTIES
    WORKING_DIRECTORY "${QV_SUITE_DIR}"
    LABELS "${QV_SUITE_LABEL}"
    TIMEOUT "${QV_SUITE_TIMEOUT}"
    SKIP_REGULAR_EXPRESSION "\\[ QV SKIP \\] every case skipped")
endforeach()
