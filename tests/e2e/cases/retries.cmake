# Runs of cases that fail on some tries and pass on others (fixture_retried_cases), with the
# TESTRUN_RETRIES setting and the testrun::retries attribute: which cases run again, how a pass
# after failed tries and a failure of every try read in each format, and that JSON and JUnit
# stay readable. The golden files hold failure reports, whose columns are g++'s.

set(RETRIES_NO_CRASH --test-threads 1 --skip crashes_on_its_second_try)
foreach(format IN LISTS E2E_FORMATS)
  # The setting retries every case that allows it, the attributes win over it; the output
  # shown is the last try's.
  add_e2e_test(retries.setting.${format} PROGRAM fixture_retried_cases
    ARGS ${RETRIES_NO_CRASH} --show-output ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV} TESTRUN_RETRIES=2
    STDOUT retries/setting.${format}.stdout ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    LABELS golden)
  # Without the setting only the case whose attribute asks for retries runs again (the
  # mebibyte of the case that writes one is left out of the golden files).
  add_e2e_test(retries.attribute_only.${format} PROGRAM fixture_retried_cases
    ARGS ${RETRIES_NO_CRASH} --skip writes_a_mebibyte_then_fails ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV}
    STDOUT retries/attribute_only.${format}.stdout ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    LABELS golden)
endforeach()

# A bad count is refused like the runner's other settings: a failure report of the main thread,
# before anything runs.
set(RETRIES_REFUSED_ROWS
  "negative|-1"
  "beyond_64_bits|99999999999999999999"
  "above_the_largest_count|4294967296"
  "not_a_number|abc"
  "leading_space| 2"
  "empty|")
foreach(row IN LISTS RETRIES_REFUSED_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(LENGTH fields count)
  set(value "")
  if(count GREATER 1)
    list(GET fields 1 value)
  endif()
  add_e2e_test(retries.refused.${label} PROGRAM fixture_retried_cases
    ENV "TESTRUN_RETRIES=${value}"
    STDOUT EMPTY
    STDERR_CONTAINS "\nTESTRUN_RETRIES is `${value}`, should be a number of retries from 0 to 4294967295.\nnote: "
    STATUS 101)
endforeach()

# A crash on a later try is not retried: it ends the run as any crash does, and the reports
# are completed with the case failed.
foreach(format IN ITEMS pretty junit)
  set(contains_pretty "test crashes_on_its_second_try ... FAILED\n"
                      "note: the test crashed: aborted (SIGABRT)\n")
  set(contains_junit "name=\"crashes_on_its_second_try\" time=\"0\"><failure message=\"the test crashed: aborted (SIGABRT)\" type=\"assert\"/>")
  add_e2e_test(retries.crash_on_a_later_try.${format} PROGRAM fixture_retried_cases
    ARGS --test-threads 1 --exact crashes_on_its_second_try passes ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV} TESTRUN_RETRIES=3
    STDOUT_CONTAINS ${contains_${format}} ${E2E_FORMAT_CHECKS_${format}}
    STDERR_CONTAINS "error: test `crashes_on_its_second_try` crashed: aborted (SIGABRT)"
    STATUS 101
    LABELS crash)
endforeach()

# On four threads, retried cases beside the others: every result is its own, and the reports
# agree with themselves.
set(RETRIES_THREADS_CONTAINS_json
  "{ \"type\": \"test\", \"name\": \"fails_on_first_try_only\", \"event\": \"ok\", \"flaky\": 1 }\n"
  "{ \"type\": \"test\", \"name\": \"fails_twice_then_passes\", \"event\": \"ok\", \"flaky\": 2 }\n"
  "\"passed\": 5, \"failed\": 3, \"ignored\": 1, \"measured\": 0, \"filtered_out\": 1, \"flaky\": 4, ")
set(RETRIES_THREADS_CONTAINS_junit
  "<testcase classname=\"main\" name=\"fails_on_first_try_only\" time=\"0\"><flakyFailure message=\"assertion `left == right` failed\" type=\"assert\">")
foreach(format IN ITEMS json junit)
  add_e2e_test(retries.four_threads.${format} PROGRAM fixture_retried_cases
    ARGS --test-threads 4 --skip crashes_on_its_second_try ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV} TESTRUN_RETRIES=2
    STDOUT_CONTAINS ${RETRIES_THREADS_CONTAINS_${format}}
    ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    LABELS threads)
endforeach()

# The mebibyte a failed try wrote to the descriptors is dropped with the try: the result and
# the stray output hold only the last try's line.
add_e2e_test(retries.output_of_a_failed_try_dropped PROGRAM fixture_retried_cases
  ARGS --show-output --exact writes_a_mebibyte_then_fails ${E2E_FORMAT_ARGS_json}
  ENV ${E2E_UNSTABLE_ENV} TESTRUN_RETRIES=1
  STDOUT_CONTAINS "\"event\": \"ok\", \"stdout\": \"second try\\n\", \"flaky\": 1 }"
  CHECKS json
  CAPTURED_BYTES 11)

# --fail-fast acts on the final result: a pass after a failed try goes on, a failure of every
# try stops the run.
add_e2e_test(retries.fail_fast PROGRAM fixture_retried_cases
  ARGS -Z unstable-options --fail-fast --test-threads 1
       --exact fails_on_first_try_only passes should_panic_is_not_retried skips_after_a_failed_try
  ENV ${E2E_UNSTABLE_ENV} TESTRUN_RETRIES=1
  STDOUT retries/fail_fast.stdout
  STATUS 101
  LABELS golden)

# Under --ensure-time a try that reaches the critical time fails and runs again; the time
# shown is the last try's.
set(RETRIES_TIME_ARGS_pretty -Z unstable-options)
set(RETRIES_TIME_ARGS_junit ${E2E_FORMAT_ARGS_junit})
foreach(format IN ITEMS pretty junit)
  add_e2e_test(retries.ensure_time.${format} PROGRAM fixture_retried_cases
    ARGS ${RETRIES_TIME_ARGS_${format}} --ensure-time --test-threads 1 --exact passes
    ENV ${E2E_UNSTABLE_ENV} TESTRUN_RETRIES=1 TESTRUN_TIME_UNIT=0,0
    STDOUT retries/ensure_time.${format}.stdout ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101)
endforeach()

# Without capture every try's output reaches the console as it is written, each failed try's
# failure report on standard error.
add_e2e_test(retries.without_capture PROGRAM fixture_retried_cases
  ARGS --no-capture --test-threads 1 --exact fails_on_first_try_only
  ENV TESTRUN_RETRIES=1
  STDOUT retries/without_capture.stdout
  STDERR_CONTAINS "\nthread 'fails_on_first_try_only' (2) panicked at tests/fixtures/retried_cases.cpp:"
  STATUS 0)
