# The dashboard projection test program, and builds of it against a projection with one rule
# broken (tests/faults): each fault must make the case that pins that rule fail.

add_e2e_test(dashboard.no_arguments PROGRAM dashboard_projection_tests
  STDOUT_CONTAINS "\nrunning 5 tests\n" "\ntest result: ok. 5 passed" "0 filtered out"
  LABELS threads)
add_e2e_test(dashboard.pretty PROGRAM dashboard_projection_tests
  ARGS --test-threads 1 STDOUT dashboard/pretty.txt)
add_e2e_test(dashboard.terse PROGRAM dashboard_projection_tests
  ARGS -q --test-threads 1 STDOUT dashboard/terse.txt)
add_e2e_test(dashboard.list PROGRAM dashboard_projection_tests
  ARGS --list STDOUT dashboard/list.txt)
add_e2e_test(dashboard.list_terse PROGRAM dashboard_projection_tests
  ARGS --list --format terse STDOUT dashboard/list_terse.txt)
add_e2e_test(dashboard.filter_missing PROGRAM dashboard_projection_tests
  ARGS missing --test-threads 1 STDOUT dashboard/filter_missing.txt)
add_e2e_test(dashboard.exact_filter_selects_none PROGRAM dashboard_projection_tests
  ARGS --exact missing STDOUT dashboard/exact_filter_selects_none.txt)

add_test(NAME e2e.dashboard.source_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:dashboard_projection_tests>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}")
set_tests_properties(e2e.dashboard.source_positions PROPERTIES LABELS "e2e")

# Each fault: the run of the five cases, byte for byte, shows which case fails with which
# message at which check; the failure reports must point at real checks.
set(FAULTS_CAUGHT_BY_THE_CASES note_not_collapsed partial_loses_to_missing_note
    missing_note_ignored stale_inverted link_without_slug absent_id_gives_link)
foreach(fault IN LISTS FAULTS_CAUGHT_BY_THE_CASES)
  add_e2e_test(dashboard.fault.${fault} PROGRAM dashboard_projection_tests_${fault}
    ARGS --test-threads 1 STATUS 101 STDOUT dashboard/fault_${fault}.txt LABELS golden)
  add_test(NAME e2e.dashboard.fault.${fault}.positions
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
            "--program=$<TARGET_FILE:dashboard_projection_tests_${fault}>" ${EMULATOR_ARGUMENTS}
            "--source-root=${PROJECT_SOURCE_DIR}" --failure-reports)
  set_tests_properties(e2e.dashboard.fault.${fault}.positions PROPERTIES LABELS "e2e;golden")
endforeach()

# Twelve hours and one tick is a boundary the five cases do not reach: they still pass, and
# the projection's own unit tests catch the fault.
add_e2e_test(dashboard.fault.stale_one_tick_early PROGRAM dashboard_projection_tests_stale_one_tick_early
  ARGS --test-threads 1 STDOUT dashboard/pretty.txt)
add_e2e_test(dashboard.fault.stale_one_tick_early.unit_tests
  PROGRAM card_projection_tests_stale_one_tick_early
  ARGS --test-threads 1 STATUS 101 STDOUT_CONTAINS "FAILED")
