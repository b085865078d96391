# Failures marked for GitHub Actions: with GITHUB_ACTIONS=true (or TESTRUN_ANNOTATIONS=github)
# each failed case also writes one workflow command to standard error, compared byte for byte;
# standard output stays as the run without them writes it, in every format. Rows whose
# expected texts hold check columns, which differ between compilers, are labelled golden.

# fixture_failure_annotations in each format, on GitHub Actions and off it: one golden of
# standard output for both.
foreach(format IN LISTS E2E_FORMATS)
  foreach(ci IN ITEMS on off)
    set(ci_env "")
    set(expected_stderr EMPTY)
    if(ci STREQUAL "on")
      set(ci_env GITHUB_ACTIONS=true)
      set(expected_stderr annotations/failure_annotations.stderr)
    endif()
    add_e2e_test(annotations.${format}_ci_${ci} PROGRAM fixture_failure_annotations
      ARGS --test-threads 1 ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV} ${ci_env}
      STATUS 101
      STDOUT annotations/failure_annotations.${format}.stdout
      STDERR ${expected_stderr}
      ${E2E_FORMAT_CHECKS_${format}}
      LABELS golden)
  endforeach()
endforeach()

# The setting asks for them without the CI; set to 0 it keeps them off on the CI; only `true`
# in GITHUB_ACTIONS counts.
add_e2e_test(annotations.asked_for_without_ci PROGRAM fixture_failure_annotations
  ARGS --test-threads 1
  ENV TESTRUN_ANNOTATIONS=github
  STATUS 101
  STDOUT annotations/failure_annotations.pretty.stdout
  STDERR annotations/failure_annotations.stderr
  LABELS golden)
add_e2e_test(annotations.turned_off_on_ci PROGRAM fixture_failure_annotations
  ARGS --test-threads 1
  ENV TESTRUN_ANNOTATIONS=0 GITHUB_ACTIONS=true
  STATUS 101
  STDOUT annotations/failure_annotations.pretty.stdout
  STDERR EMPTY
  LABELS golden)
add_e2e_test(annotations.ci_variable_in_capitals PROGRAM fixture_failure_annotations
  ARGS --test-threads 1
  ENV GITHUB_ACTIONS=TRUE
  STATUS 101
  STDOUT annotations/failure_annotations.pretty.stdout
  STDERR EMPTY
  LABELS golden)
# Any other value of the setting is the runner's failure, before anything runs.
add_e2e_test(annotations.bad_setting PROGRAM fixture_failure_annotations
  ENV TESTRUN_ANNOTATIONS=yes GITHUB_ACTIONS=true
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS "TESTRUN_ANNOTATIONS is `yes`, should be `github` or `0`.\n")

# Every way a case can fail (fixture_mixed_outcomes): returned status, should_panic faults, an
# exception without text, output before the failure; the console golden stays as it is.
add_e2e_test(annotations.mixed_outcomes PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1
  ENV GITHUB_ACTIONS=true
  STATUS 101
  STDOUT console/pretty_mixed_outcomes.stdout
  STDERR annotations/mixed_outcomes.stderr
  LABELS golden)
# A case over the critical time under --ensure-time is a failure too.
add_e2e_test(annotations.ensure_time PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --ensure-time --test-threads 1 sleeps passing
  ENV ${E2E_UNSTABLE_ENV} GITHUB_ACTIONS=true
  STATUS 101
  STDOUT console/pretty_ensure_time.stdout
  STDERR annotations/ensure_time.stderr
  TIMEOUT 60)

# A crash completes the reports: the crashed case is annotated after the error line, alone on
# one thread, and on four threads beside a case that the crash leaves unfinished.
# The Windows build of the fixture has other cases, so its summary differs from the golden.
set(crash_stdout STDOUT crashes/crash_aborts.alone.pretty.stdout)
if(WIN32)
  set(crash_stdout STDOUT_CONTAINS "test crash_aborts ... FAILED\n")
endif()
add_e2e_test(annotations.crash_alone PROGRAM fixture_misbehaving
  ARGS --test-threads 1 --exact crash_aborts
  ENV GITHUB_ACTIONS=true
  STATUS 101
  ${crash_stdout}
  STDERR annotations/crash_alone.stderr
  LABELS crash)
add_e2e_test(annotations.crash_on_four_threads PROGRAM fixture_misbehaving
  ARGS --test-threads 4 --exact a_passes crash_aborts sleeps_a_little z_passes
    -Z unstable-options --format json
  ENV ${E2E_UNSTABLE_ENV} GITHUB_ACTIONS=true
  STATUS 101
  STDERR_CONTAINS
    "title=crash_aborts::the test crashed: aborted (SIGABRT)\n"
  STDOUT_CONTAINS "\"name\": \"sleeps_a_little\", \"event\": \"ok\""
  CHECKS json
  LABELS crash threads)
