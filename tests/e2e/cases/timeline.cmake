# The timeline a run writes with TESTRUN_TRACE_FILE, read back strictly (check_trace.py): every
# outcome on four threads, a run a crash ends, and trace paths given in hostile ways; and the
# timelines of every outcome and of retries as two viewers show them (label viewers: speedscope
# in headless Chromium and the performance panel's trace engine, from scripts/setup.sh).
function(add_trace_check name run program)
  add_test(NAME e2e.timeline.${name}
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../check_trace.py"
            "--run=${run}" "--program=$<TARGET_FILE:${program}>" ${ARGN} ${EMULATOR_ARGUMENTS})
  set_tests_properties(e2e.timeline.${name} PROPERTIES LABELS "e2e;reports")
endfunction()

add_trace_check(outcomes outcomes fixture_mixed_outcomes)
add_trace_check(paths paths fixture_mixed_outcomes)
add_trace_check(crash crash fixture_misbehaving)
add_trace_check(outcomes_in_viewers outcomes fixture_mixed_outcomes --viewers)
add_trace_check(retries_in_viewers retries fixture_retried_cases --viewers)
set_tests_properties(e2e.timeline.outcomes_in_viewers e2e.timeline.retries_in_viewers
  PROPERTIES LABELS "e2e;reports;viewers")
