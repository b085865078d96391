# Test programs whose cases testrun_discover_tests added to CTest, checked against their own
# listings (check_discovery.py): the dashboard's five cases; the example, with an ignored case,
# one expected to fail, one that skips itself and reports that name its sources relative to the
# workspace; names that are not identifiers, which must reach CTest and come back to the
# program exactly; and cases of every outcome with a JUnit file each. Each check runs ctest in
# the program's own build folder.
function(add_discovery_check program)
  add_test(NAME e2e.discovery.${program}
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../check_discovery.py"
            "--program=$<TARGET_FILE:${program}>" ${EMULATOR_ARGUMENTS}
            "--test-dir=$<TARGET_PROPERTY:${program},BINARY_DIR>"
            "--source-root=${PROJECT_SOURCE_DIR}" ${ARGN})
  # Two checks running ctest in one folder at once would share its logs.
  set_tests_properties(e2e.discovery.${program} PROPERTIES LABELS "e2e;discovery"
    RESOURCE_LOCK discovery_ctest)
endfunction()

add_discovery_check(dashboard_projection_tests --test-list=dashboard_projection_tests_TESTS)
add_discovery_check(testrun_example)
# Its names hold square brackets that do not pair up, which no CMake list keeps apart: its
# TEST_LIST variable is not checked.
add_discovery_check(fixture_odd_names --prefix=odd_names.)
# Every outcome CTest shows, a JUnit file per test, and two calls' TEST_LIST variables, one of
# them read by the folder's CTest files.
add_discovery_check(fixture_discovered_outcomes --prefix=outcomes.
  "--xml-output-dir=$<TARGET_PROPERTY:fixture_discovered_outcomes,BINARY_DIR>/outcomes junit"
  --test-list=outcome_tests --test-list=fixture_discovered_outcomes_TESTS
  --list-label=outcome_tests=listed --skip-status=42)

# What a discovered test's environment asks of the runner. TESTRUN_EMPTY_SELECTION=fail: a run
# whose filters select no case fails with one error line, its filters shown escaped, rather
# than passing with nothing run; a listing is not a run. TESTRUN_SKIP_STATUS: a run whose cases
# all skipped themselves or were ignored ends with that status; one case that passed, or one
# that failed, gives the run's usual status; in a run whose every case runs in another process
# too.
add_e2e_test(discovery.empty_selection_fails PROGRAM fixture_odd_names
  ARGS --exact -- "caf" "two\nlines"
  ENV TESTRUN_EMPTY_SELECTION=fail
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS
    "error: no test case is selected by `caf`, `two\\nlines` (TESTRUN_EMPTY_SELECTION is `fail`)\n")
add_e2e_test(discovery.empty_selection_of_shards_fails PROGRAM fixture_discovered_outcomes
  ARGS outcomes::passes
  ENV TESTRUN_EMPTY_SELECTION=fail TEST_TOTAL_SHARDS=2 TEST_SHARD_INDEX=1
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS "error: no test case is selected by `outcomes::passes`")
add_e2e_test(discovery.empty_selection_passes PROGRAM fixture_odd_names
  ARGS --exact -- "caf"
  ENV TESTRUN_EMPTY_SELECTION=pass
  STDOUT_CONTAINS "running 0 tests\n")
add_e2e_test(discovery.empty_selection_lists PROGRAM fixture_odd_names
  ARGS --list --exact -- "caf"
  ENV TESTRUN_EMPTY_SELECTION=fail
  STDOUT_CONTAINS "0 tests, 0 benchmarks\n")
add_e2e_test(discovery.selection_of_one_runs PROGRAM fixture_odd_names
  ARGS --exact -- "spaces between words"
  ENV TESTRUN_EMPTY_SELECTION=fail
  STDOUT_CONTAINS "test result: ok. 1 passed")
add_e2e_test(discovery.empty_selection_bad_value PROGRAM fixture_odd_names
  ENV TESTRUN_EMPTY_SELECTION=yes
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS "TESTRUN_EMPTY_SELECTION is `yes`, should be `fail` or `pass`.")
foreach(row IN ITEMS
    "skip_alone|outcomes::skips_itself|77|"
    "skip_in_another_process|outcomes::skips_itself|77|TESTRUN_ISOLATION=always"
    "ignored_alone|outcomes::ignored|77|"
    "skip_beside_a_pass|outcomes::skips_itself outcomes::passes|0|"
    "skip_beside_a_failure|outcomes::skips_itself outcomes::fails|101|"
    "pass_alone|outcomes::passes|0|")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 filters)
  list(GET row 2 status)
  list(GET row 3 setting)
  string(REPLACE " " ";" filters "${filters}")
  add_e2e_test(discovery.skip_status.${name} PROGRAM fixture_discovered_outcomes
    ARGS --exact ${filters} --skip outcomes::rows
    ENV TESTRUN_SKIP_STATUS=77 OUTCOMES_SEEN=1 ${setting}
    STATUS ${status})
endforeach()
add_e2e_test(discovery.skip_status_bad_value PROGRAM fixture_discovered_outcomes
  ENV TESTRUN_SKIP_STATUS=101
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS
    "TESTRUN_SKIP_STATUS is `101`, should be an exit status from 1 to 255 other than 101.")
