# Run by ctest (through TEST_INCLUDE_FILES) to register the GoogleTest suites of a test program as
# tests, a few suites to a test. A process per test case spent most of the test stages' processor
# time starting the program (tens of shared libraries, sanitizer start-up and leak checks); a process
# per few suites keeps ctest's parallelism and labels at a fraction of that cost. A test is named
# after its suites ("A+B+C"), so `ctest -R A` still finds suite A.
#
# Set by the include file that qv_add_tests writes:
#   QV_SUITE_EXE      the test program
#   QV_SUITE_DIR      working directory of its runs
#   QV_SUITE_LABEL    ctest label of its suites
#   QV_SUITE_FILTER   GoogleTest filter of what ctest runs another way ("-A.*:B.*"), or empty
#   QV_SUITE_LIST     cache of the listing, refreshed when the program is newer
#   QV_SUITE_TIMEOUT  seconds one test (its suites) may take
#   QV_SUITE_GROUP    suites to a test, in the program's order
#   QV_SUITE_ALONE    suites that run in a process of their own
#   QV_SUITE_LONG     suites that run longest: each in a process of its own, started first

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
if(NOT QV_SUITE_GROUP OR QV_SUITE_GROUP LESS 1)
  set(QV_SUITE_GROUP 1)
endif()

# Registers the suites of qv_group as one test.
function(qv_suite_test)
  if(NOT qv_group)
    return()
  endif()
  list(JOIN qv_group "+" name)
  list(TRANSFORM qv_group APPEND ".*" OUTPUT_VARIABLE patterns)
  list(JOIN patterns ":" filter)
  add_test("${name}" "${QV_SUITE_EXE}" "--gtest_filter=${filter}${QV_SUITE_FILTER}")
  # A test whose every case skipped (no display, no multicast route) shows as skipped; one with a
  # case that ran shows its result.
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${QV_SUITE_DIR}"
    LABELS "${QV_SUITE_LABEL}"
    TIMEOUT "${QV_SUITE_TIMEOUT}"
    SKIP_REGULAR_EXPRESSION "\\[ QV SKIP \\] every case skipped")
endfunction()

set(qv_group)
set(qv_count 0)  # suites of the group so far, a long suite taken out of it among them
foreach(suite IN LISTS qv_suites)
  # (IN_LIST is not known to ctest's policies here.)
  list(FIND QV_SUITE_ALONE "${suite}" qv_alone)
  list(FIND QV_SUITE_LONG "${suite}" qv_long)
  if(qv_alone GREATER -1 OR qv_long GREATER -1)
    set(qv_kept ${qv_group})
    set(qv_group ${suite})
    qv_suite_test()
    set(qv_group ${qv_kept})
    if(qv_alone GREATER -1)
      continue()
    endif()
    # A cold build folder has no timings for ctest to order by: the cost starts a long suite
    # before the rest, so that a parallel run does not end waiting on it alone (the fuzz replays,
    # bounded at a minute, cost 60). Its place in its group stays taken, so that the other suites
    # share processes as they did before it ran apart.
    set_tests_properties("${suite}" PROPERTIES COST 120)
  else()
    list(APPEND qv_group ${suite})
  endif()
  math(EXPR qv_count "${qv_count} + 1")
  if(qv_count GREATER_EQUAL QV_SUITE_GROUP)
    qv_suite_test()
    set(qv_group)
    set(qv_count 0)
  endif()
endforeach()
qv_suite_test()
