# The pretty and terse console reports of whole runs and listings, compared byte for byte
# (times masked). Runs use one worker thread so that lines come in registry order; standard
# output is a pipe, so --color auto gives no colour.

set(CONSOLE_UNSTABLE_ENV TESTRUN_UNSTABLE=1)

# Every way a case can end, one thread: test lines, the failures section with its blocks and
# the failure reports (which hold check positions), the summary.
add_e2e_test(console.pretty_mixed_outcomes PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1
  STATUS 101
  STDOUT console/pretty_mixed_outcomes.stdout
  STDERR console/empty.stderr
  LABELS golden)
add_e2e_test(console.terse_mixed_outcomes PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --format terse
  STATUS 101
  STDOUT console/terse_mixed_outcomes.stdout
  STDERR console/empty.stderr
  LABELS golden)
# -q is the same as --format terse.
add_e2e_test(console.quiet_is_terse PROGRAM fixture_mixed_outcomes
  ARGS -q --test-threads 1
  STATUS 101
  STDOUT console/terse_mixed_outcomes.stdout
  LABELS golden)

add_e2e_test(console.pretty_list PROGRAM fixture_mixed_outcomes
  ARGS --list
  STDOUT console/pretty_list.stdout
  STDERR console/empty.stderr)
add_e2e_test(console.terse_list PROGRAM fixture_mixed_outcomes
  ARGS --list --format terse
  STDOUT console/terse_list.stdout
  STDERR console/empty.stderr)
add_e2e_test(console.pretty_list_of_nothing PROGRAM fixture_mixed_outcomes
  ARGS --list no_such_case
  STDOUT console/pretty_list_of_nothing.stdout)
add_e2e_test(console.pretty_list_of_one PROGRAM fixture_mixed_outcomes
  ARGS --list --exact passing
  STDOUT console/pretty_list_of_one.stdout)

# A filter that matches nothing: "running 0 tests", everything filtered out, success.
add_e2e_test(console.pretty_filter_matches_nothing PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 no_such_case
  STDOUT console/pretty_filter_matches_nothing.stdout
  STDERR console/empty.stderr)
add_e2e_test(console.terse_filter_matches_nothing PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 -q no_such_case
  STDOUT console/terse_filter_matches_nothing.stdout)
# A filter that matches one test: the singular noun.
add_e2e_test(console.pretty_filter_matches_one PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --exact passing
  STDOUT console/pretty_filter_matches_one.stdout)

# --show-output adds the successes section; a block only for the test that printed.
add_e2e_test(console.pretty_show_output PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --show-output passing
  STDOUT console/pretty_show_output.stdout)
add_e2e_test(console.terse_show_output PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --show-output -q passing
  STDOUT console/terse_show_output.stdout)
# Successes and failures sections together, successes first.
add_e2e_test(console.pretty_show_output_with_failure PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --show-output passing failing_after_output
  STATUS 101
  STDOUT console/pretty_show_output_with_failure.stdout
  LABELS golden)

# A terse run of one ignored test with a message ends with its ignore message.
add_e2e_test(console.terse_one_ignored_with_message PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 -q --exact ignored_with_reason
  STDOUT console/terse_one_ignored_with_message.stdout)
add_e2e_test(console.pretty_one_ignored_with_message PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --exact ignored_with_reason
  STDOUT console/pretty_one_ignored_with_message.stdout)

# Time reporting without colour: plain annotations on every test that ran, none on ignored
# tests; the terse format shows no times.
add_e2e_test(console.pretty_report_time PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --report-time --test-threads 1 sleeps ignored passing
  ENV ${CONSOLE_UNSTABLE_ENV}
  STDOUT console/pretty_report_time.stdout
  STDERR console/empty.stderr
  TIMEOUT 60)
add_e2e_test(console.terse_report_time PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --report-time --test-threads 1 -q sleeps passing
  ENV ${CONSOLE_UNSTABLE_ENV}
  STDOUT console/terse_report_time.stdout
  TIMEOUT 60)
# --ensure-time: the 1.1 s test reaches the critical 1 s and fails with its own section; the
# 0.7 s test only warns.
add_e2e_test(console.pretty_ensure_time PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --ensure-time --test-threads 1 sleeps passing
  ENV ${CONSOLE_UNSTABLE_ENV}
  STATUS 101
  STDOUT console/pretty_ensure_time.stdout
  STDERR console/empty.stderr
  TIMEOUT 60)
# The terse format counts the time failure but lists no section for it.
add_e2e_test(console.terse_ensure_time PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --ensure-time --test-threads 1 -q sleeps passing
  ENV ${CONSOLE_UNSTABLE_ENV}
  STATUS 101
  STDOUT console/terse_ensure_time.stdout
  TIMEOUT 60)
# Lower integration thresholds from the environment turn the 0.7 s test into a time failure.
add_e2e_test(console.pretty_ensure_time_thresholds_from_environment
  PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --ensure-time --test-threads 1 sleeps_0_7_s passing
  ENV ${CONSOLE_UNSTABLE_ENV} TESTRUN_TIME_INTEGRATION=100,600
  STATUS 101
  STDOUT console/pretty_ensure_time_thresholds_from_environment.stdout
  TIMEOUT 60)

# --color always colours the result words and the summary word, even into a pipe.
add_e2e_test(console.pretty_color_always PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --color always ignored passing should_panic_but_passes
  STATUS 101
  STDOUT console/pretty_color_always.stdout)
add_e2e_test(console.terse_color_always PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --color always -q ignored passing should_panic_but_passes
  STATUS 101
  STDOUT console/terse_color_always.stdout)
# With colour the annotation follows the integration thresholds: plain below 0.5 s, yellow for
# the 0.7 s test, red for the 1.1 s test.
add_e2e_test(console.pretty_report_time_in_colour PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --report-time --color always --test-threads 1
    --exact passing sleeps_0_7_s sleeps_1_1_s
  ENV ${CONSOLE_UNSTABLE_ENV}
  STDOUT console/pretty_report_time_in_colour.stdout
  TIMEOUT 60)

# 88 passing tests: a line of 87 dots with the progress mark 87/88, then one dot ended by the
# line break that opens the summary. The dots look the same in any completion order, so the
# threaded run must match too.
add_e2e_test(console.terse_wraps_after_87_results PROGRAM fixture_eighty_eight_passing
  ARGS -q --test-threads 1
  STDOUT console/terse_eighty_eight_passing.stdout
  STDERR console/empty.stderr)
add_e2e_test(console.terse_wraps_after_87_results_threaded PROGRAM fixture_eighty_eight_passing
  ARGS -q --test-threads 4
  STDOUT console/terse_eighty_eight_passing.stdout
  LABELS threads)

# The dashboard projection's own five cases.
add_e2e_test(console.dashboard_report_time PROGRAM dashboard_projection_tests
  ARGS -Z unstable-options --report-time --test-threads 1
  ENV ${CONSOLE_UNSTABLE_ENV}
  STDOUT console/dashboard_report_time.stdout)
add_e2e_test(console.dashboard_show_output PROGRAM dashboard_projection_tests
  ARGS --show-output --test-threads 1
  STDOUT console/dashboard_show_output.stdout)
add_e2e_test(console.dashboard_one_case_terse PROGRAM dashboard_projection_tests
  ARGS -q --exact project_snapshot_returns_none_urls_when_ids_absent
  STDOUT console/dashboard_one_case_terse.stdout)
