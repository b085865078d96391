# The timeline a run writes with TESTRUN_TRACE_FILE, read back strictly (check_trace.py): every
# outcome on four threads, a run a crash ends, and trace paths given in hostile ways.
function(add_trace_check run program)
  add_test(NAME e2e.timeline.${run}
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../check_trace.py"
            "--run=${run}" "--program=$<TARGET_FILE:${program}>" ${EMULATOR_ARGUMENTS})
  set_tests_properties(e2e.timeline.${run} PROPERTIES LABELS "e2e;reports")
endfunction()

add_trace_check(outcomes fixture_mixed_outcomes)
add_trace_check(paths fixture_mixed_outcomes)
add_trace_check(crash fixture_misbehaving)
