# With TESTRUN_ISOLATION=none a crash ends the run with cases never started (fixture_ends_early
# on one thread: a_passes, b_ignored, c_aborts, then d_ignored and e_passes never start). The JUnit document, printed or
# written to XML_OUTPUT_FILE, gives every case never started an element of its own, skipped
# with "not run: the run ended early", and counts it in tests and skipped, as it does the
# ignored case that was reached, skipped without a reason.
set(EARLY_END_ERROR "error: test `c_aborts` crashed: aborted (SIGABRT)\n")
add_e2e_test(junit_after_an_early_end.printed PROGRAM fixture_ends_early
  ARGS --test-threads 1 -Z unstable-options --format junit
  ENV TESTRUN_UNSTABLE=1 TESTRUN_ISOLATION=none
  STDOUT junit_after_an_early_end/document.xml
  CHECKS junit
  STDERR_CONTAINS "${EARLY_END_ERROR}"
  STATUS 101
  LABELS crash reports)
add_e2e_test(junit_after_an_early_end.file PROGRAM fixture_ends_early
  ARGS --test-threads 1
  ENV XML_OUTPUT_FILE=test.xml TESTRUN_ISOLATION=none
  STDOUT_CONTAINS "test result: FAILED. 1 passed" " 2 not run"
  FILES test.xml=junit_after_an_early_end/document.xml
  STDERR_CONTAINS "${EARLY_END_ERROR}"
  STATUS 101
  LABELS crash reports fleet)

# Without it the run goes on after the crash: every case has its element, only the ignored
# ones skipped.
add_e2e_test(junit_after_an_early_end.goes_on PROGRAM fixture_ends_early
  ARGS --test-threads 1
  ENV XML_OUTPUT_FILE=test.xml
  STDOUT_CONTAINS "test result: FAILED. 2 passed\; 1 failed\; 2 ignored\;"
  FILES test.xml=junit_after_an_early_end/goes_on.xml
  STDERR_CONTAINS "${EARLY_END_ERROR}"
  STATUS 101
  LABELS crash reports fleet)
