# The pretty and terse console reports of whole runs and listings, compared byte for byte
# (times masked). Runs use one worker thread so that lines come in registry order; standard
# output is a pipe, so --color auto gives no colour.

# add_console_runs(<case> FORMATS <format>... ARGS <argument>... [GOLDEN <file>]
#                  [ENV <NAME=value>...] [STATUS <n>] [TIMEOUT <seconds>] [LABELS <label>...])
# A run of fixture_mixed_outcomes in each format, named console.<format>_<case>: its standard
# output compared with console/<format>_<case>.stdout, or with the one GOLDEN file of
# console/ where the formats write the same, and nothing on standard error.
function(add_console_runs case)
  cmake_parse_arguments(PARSE_ARGV 1 RUNS "" "GOLDEN;STATUS;TIMEOUT" "FORMATS;ARGS;ENV;LABELS")
  set(status 0)
  if(DEFINED RUNS_STATUS)
    set(status ${RUNS_STATUS})
  endif()
  set(timeout "")
  if(RUNS_TIMEOUT)
    set(timeout TIMEOUT ${RUNS_TIMEOUT})
  endif()
  foreach(format IN LISTS RUNS_FORMATS)
    set(golden console/${format}_${case}.stdout)
    if(RUNS_GOLDEN)
      set(golden console/${RUNS_GOLDEN})
    endif()
    add_e2e_test(console.${format}_${case} PROGRAM fixture_mixed_outcomes
      ARGS ${RUNS_ARGS} ${E2E_FORMAT_ARGS_${format}}
      ENV ${RUNS_ENV}
      STDOUT ${golden}
      STDERR EMPTY
      STATUS ${status}
      ${timeout}
      LABELS ${RUNS_LABELS})
  endforeach()
endfunction()

# Every way a case can end, one thread: test lines, the failures section with its blocks and
# the failure reports (which hold check positions), the summary.
add_console_runs(mixed_outcomes FORMATS pretty terse
  ARGS --test-threads 1
  STATUS 101
  LABELS golden)
# -q is the same as --format terse.
add_e2e_test(console.quiet_is_terse PROGRAM fixture_mixed_outcomes
  ARGS -q --test-threads 1
  STATUS 101
  STDOUT console/terse_mixed_outcomes.stdout
  LABELS golden)

add_console_runs(list FORMATS pretty terse ARGS --list)
add_console_runs(list_of_nothing FORMATS pretty ARGS --list no_such_case)
add_console_runs(list_of_one FORMATS pretty ARGS --list --exact passing)

# A filter that matches nothing: "running 0 tests", everything filtered out, success, alike in
# both formats.
add_console_runs(filter_matches_nothing FORMATS pretty terse
  ARGS --test-threads 1 no_such_case
  GOLDEN filter_matches_nothing.stdout)
# A filter that matches one test: the singular noun.
add_console_runs(filter_matches_one FORMATS pretty ARGS --test-threads 1 --exact passing)

# --show-output adds the successes section; a block only for the test that printed.
add_console_runs(show_output FORMATS pretty terse ARGS --test-threads 1 --show-output passing)
# Successes and failures sections together, successes first.
add_console_runs(show_output_with_failure FORMATS pretty
  ARGS --test-threads 1 --show-output passing failing_after_output
  STATUS 101
  LABELS golden)

# A terse run of one ignored test with a message ends with its ignore message; a pretty one
# does not.
add_console_runs(one_ignored_with_message FORMATS pretty terse
  ARGS --test-threads 1 --exact ignored_with_reason)

# Time reporting without colour: plain annotations on every test that ran, none on ignored
# tests; the terse format shows no times.
add_console_runs(report_time FORMATS pretty
  ARGS -Z unstable-options --report-time --test-threads 1 sleeps ignored passing
  ENV ${E2E_UNSTABLE_ENV}
  TIMEOUT 60)
add_console_runs(report_time FORMATS terse
  ARGS -Z unstable-options --report-time --test-threads 1 sleeps passing
  ENV ${E2E_UNSTABLE_ENV}
  TIMEOUT 60)
# --ensure-time: the 1.1 s test reaches the critical 1 s and fails with its own section; the
# 0.7 s test only warns. The terse format counts the time failure but lists no section for it.
add_console_runs(ensure_time FORMATS pretty terse
  ARGS -Z unstable-options --ensure-time --test-threads 1 sleeps passing
  ENV ${E2E_UNSTABLE_ENV}
  STATUS 101
  TIMEOUT 60)
# Lower integration thresholds from the environment turn the 0.7 s test into a time failure.
add_console_runs(ensure_time_thresholds_from_environment FORMATS pretty
  ARGS -Z unstable-options --ensure-time --test-threads 1 sleeps_0_7_s passing
  ENV ${E2E_UNSTABLE_ENV} TESTRUN_TIME_INTEGRATION=100,600
  STATUS 101
  TIMEOUT 60)

# --color always colours the result words and the summary word, even into a pipe.
add_console_runs(color_always FORMATS pretty terse
  ARGS --test-threads 1 --color always ignored passing should_panic_but_passes
  STATUS 101)
# With colour the annotation follows the integration thresholds: plain below 0.5 s, yellow for
# the 0.7 s test, red for the 1.1 s test.
add_console_runs(report_time_in_colour FORMATS pretty
  ARGS -Z unstable-options --report-time --color always --test-threads 1
    --exact passing sleeps_0_7_s sleeps_1_1_s
  ENV ${E2E_UNSTABLE_ENV}
  TIMEOUT 60)

# 88 passing tests: a line of 87 dots with the progress mark 87/88, then one dot ended by the
# line break that opens the summary. The dots look the same in any completion order, so the
# threaded run must match too.
add_e2e_test(console.terse_wraps_after_87_results PROGRAM fixture_eighty_eight_passing
  ARGS -q --test-threads 1
  STDOUT console/terse_eighty_eight_passing.stdout
  STDERR EMPTY)
add_e2e_test(console.terse_wraps_after_87_results_threaded PROGRAM fixture_eighty_eight_passing
  ARGS -q --test-threads 4
  STDOUT console/terse_eighty_eight_passing.stdout
  LABELS threads)

# The dashboard projection's own five cases.
add_e2e_test(console.dashboard_report_time PROGRAM dashboard_projection_tests
  ARGS -Z unstable-options --report-time --test-threads 1
  ENV ${E2E_UNSTABLE_ENV}
  STDOUT console/dashboard_report_time.stdout)
add_e2e_test(console.dashboard_show_output PROGRAM dashboard_projection_tests
  ARGS --show-output --test-threads 1
  STDOUT console/dashboard_show_output.stdout)
add_e2e_test(console.dashboard_one_case_terse PROGRAM dashboard_projection_tests
  ARGS -q --exact project_snapshot_returns_none_urls_when_ids_absent
  STDOUT console/dashboard_one_case_terse.stdout)
