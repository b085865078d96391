# Worker counts far above the number of cases (fixture_two_thousand_passing): every count runs
# every case, each reported once, whether cases may be handed to the threads ahead of their
# reports (capture on), only as their start is reported (--no-capture, --fail-fast), and in
# every format whose checks read the reports back.

set(THREAD_COUNT_MODE_ARGS_capture "")
set(THREAD_COUNT_MODE_ARGS_no_capture --no-capture)
set(THREAD_COUNT_MODE_ARGS_fail_fast --fail-fast)
set(THREAD_COUNT_FORMAT_ARGS_pretty "")
set(THREAD_COUNT_FORMAT_ARGS_json --format json)
set(THREAD_COUNT_FORMAT_ARGS_junit --format junit)
set(THREAD_COUNT_EXPECTED_pretty
  STDOUT_CONTAINS "\nrunning 2000 tests\n"
                  "\ntest result: ok. 2000 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out;")
set(THREAD_COUNT_EXPECTED_json
  CHECKS json
  STDOUT_CONTAINS "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2000 }\n"
                  "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 2000, \"failed\": 0,")
set(THREAD_COUNT_EXPECTED_junit
  CHECKS junit
  STDOUT_CONTAINS "errors=\"0\" failures=\"0\" tests=\"2000\" skipped=\"0\" >")

foreach(threads IN ITEMS 257 1000 100000)
  foreach(mode IN ITEMS capture no_capture fail_fast)
    foreach(format IN ITEMS pretty json junit)
      add_e2e_test(thread_counts.${threads}.${mode}.${format} PROGRAM fixture_two_thousand_passing
        ARGS --test-threads ${threads} -Z unstable-options ${THREAD_COUNT_MODE_ARGS_${mode}}
             ${THREAD_COUNT_FORMAT_ARGS_${format}}
        ENV ${E2E_UNSTABLE_ENV}
        ${THREAD_COUNT_EXPECTED_${format}}
        STDERR EMPTY
        LABELS threads)
    endforeach()
  endforeach()
endforeach()

# The count may come from the environment as well.
add_e2e_test(thread_counts.from_the_environment PROGRAM fixture_two_thousand_passing
  ENV TESTRUN_THREADS=1000
  ${THREAD_COUNT_EXPECTED_pretty}
  STDERR EMPTY
  LABELS threads)
