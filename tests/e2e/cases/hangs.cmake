# Cases that never finish (fixture_hangs). A case past its time limit (its own,
# testrun::timeout, or else TESTRUN_TIMEOUT) fails with the limit named, the rest of the run
# goes on, every format is complete and the run ends with status 101; an interrupt from outside
# (SIGTERM, SIGINT, SIGHUP) fails the cases running as "interrupted", counts the rest as not
# run, completes every report and the JUnit file, and ends the process by the same signal.

set(HANG_LIMIT_ERROR "error: test `hangs_past_its_limit` did not finish within 0.5s\n")
set(HANG_LIMIT_CONTAINS_pretty
  "---- hangs_past_its_limit stdout ----\nnote: the test did not finish within 0.5s\n")
set(HANG_LIMIT_CONTAINS_terse "hangs_past_its_limit --- FAILED")
set(HANG_LIMIT_CONTAINS_json
  "\"name\": \"hangs_past_its_limit\", \"event\": \"failed\", \"message\": \"the test did not finish within 0.5s\" }")
set(HANG_LIMIT_CONTAINS_junit
  "name=\"hangs_past_its_limit\" time=\"0\"><failure message=\"the test did not finish within 0.5s\" type=\"timeout\"/>")

# The case's own limit, alone on one thread (the cases after it run on) and beside a case
# that finishes within it on four; a larger setting does not lift the case's own limit.
foreach(format IN LISTS E2E_FORMATS)
  set(golden "")
  if(format STREQUAL "pretty" OR format STREQUAL "junit")
    set(golden STDOUT hangs/past_its_limit_1.${format})
  endif()
  add_e2e_test(hangs.past_its_limit.1.${format} PROGRAM fixture_hangs
    ARGS --test-threads 1 --exact a_passes hangs_past_its_limit z_passes
         ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV} TESTRUN_TIMEOUT=100
    ${golden}
    STDOUT_CONTAINS ${HANG_LIMIT_CONTAINS_${format}}
    ${E2E_FORMAT_CHECKS_${format}}
    STDERR_CONTAINS "${HANG_LIMIT_ERROR}"
    STATUS 101
    LABELS crash)
  add_e2e_test(hangs.past_its_limit.4.${format} PROGRAM fixture_hangs
    ARGS --test-threads 4 --exact a_passes hangs_past_its_limit slow_beside z_passes
         ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV}
    STDOUT_CONTAINS ${HANG_LIMIT_CONTAINS_${format}}
    ${E2E_FORMAT_CHECKS_${format}}
    STDERR_CONTAINS "${HANG_LIMIT_ERROR}"
    STATUS 101
    LABELS crash threads)
endforeach()

# The setting limits the cases without a limit of their own; a case's limit of 0 is none. The
# run goes on after the case past its limit, or, in one process, ends there.
add_e2e_test(hangs.setting_limits_cases_without_their_own PROGRAM fixture_hangs
  ARGS --test-threads 1 --exact slow_beside z_passes
  ENV TESTRUN_TIMEOUT=0.1
  STDOUT_CONTAINS "test slow_beside ... FAILED"
    "note: the test did not finish within 0.1s\n"
    "test z_passes ... ok\n"
    "test result: FAILED. 1 passed\; 1 failed\; 0 ignored\; 0 measured\; 5 filtered out\; finished"
  STDERR_CONTAINS "error: test `slow_beside` did not finish within 0.1s\n"
  STATUS 101
  LABELS crash)
add_e2e_test(hangs.setting_limits_in_one_process PROGRAM fixture_hangs
  ARGS --test-threads 1 --exact slow_beside z_passes
  ENV TESTRUN_TIMEOUT=0.1 TESTRUN_ISOLATION=none
  STDOUT_CONTAINS "test slow_beside ... FAILED"
    "test result: FAILED. 0 passed\; 1 failed\; 0 ignored\; 0 measured\; 5 filtered out\; 1 not run\;"
  STDERR_CONTAINS "error: test `slow_beside` did not finish within 0.1s\n"
  STATUS 101
  LABELS crash)
add_e2e_test(hangs.isolation_setting_refused PROGRAM fixture_hangs
  ARGS --exact a_passes
  ENV TESTRUN_ISOLATION=yes
  STDERR_CONTAINS "TESTRUN_ISOLATION is `yes`, should be `none`, `after-crash` or `always`."
  STATUS 101
  LABELS crash)
add_e2e_test(hangs.own_limit_of_none_beats_the_setting PROGRAM fixture_hangs
  ARGS --test-threads 1 --exact slower_than_the_setting_no_limit within_its_limit
  ENV TESTRUN_TIMEOUT=0.1
  STDOUT_CONTAINS "test result: ok. 2 passed\; 0 failed\;"
  LABELS crash)
add_e2e_test(hangs.setting_refused PROGRAM fixture_hangs
  ARGS --exact a_passes
  ENV TESTRUN_TIMEOUT=1e3
  STDERR_CONTAINS "TESTRUN_TIMEOUT is `1e3`, should be a number of seconds."
  STATUS 101
  LABELS crash)

# Interrupts: signals, so not where the program is a Windows build.
if(WIN32)
  return()
endif()
set(INTERRUPTED_CONTAINS_pretty
  "test hangs_until_interrupted ... FAILED"
  "---- hangs_until_interrupted stdout ----\nnote: interrupted\n")
set(INTERRUPTED_CONTAINS_terse "hangs_until_interrupted --- FAILED")
set(INTERRUPTED_CONTAINS_json
  "\"name\": \"hangs_until_interrupted\", \"event\": \"failed\", \"message\": \"interrupted\" }")
set(INTERRUPTED_CONTAINS_junit
  "name=\"hangs_until_interrupted\" time=\"0\"><failure message=\"interrupted\" type=\"assert\"/>")
# A process ended by a signal: the negative signal number, as the harness reports it.
set(INTERRUPT_STATUS_SIGTERM -15)
set(INTERRUPT_STATUS_SIGINT -2)
set(INTERRUPT_STATUS_SIGHUP -1)
foreach(signal IN ITEMS SIGTERM SIGINT SIGHUP)
  foreach(format IN LISTS E2E_FORMATS)
    set(golden "")
    if(signal STREQUAL "SIGTERM" AND (format STREQUAL "pretty" OR format STREQUAL "junit"))
      set(golden STDOUT hangs/interrupted_1.${format})
    endif()
    add_e2e_test(hangs.interrupted.${signal}.${format} PROGRAM fixture_hangs
      ARGS --test-threads 1 --exact a_passes hangs_until_interrupted z_passes
           ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV}
      INTERRUPT ${signal}
      ${golden}
      STDOUT_CONTAINS ${INTERRUPTED_CONTAINS_${format}}
      ${E2E_FORMAT_CHECKS_${format}}
      STDERR_CONTAINS
        "error: the run was interrupted (${signal}) while `hangs_until_interrupted` was running\n"
      STATUS ${INTERRUPT_STATUS_${signal}}
      LABELS crash)
  endforeach()
endforeach()
# The JUnit file: complete, renamed into place.
add_e2e_test(hangs.interrupted.junit_file PROGRAM fixture_hangs
  ARGS --test-threads 1 --exact a_passes hangs_until_interrupted z_passes
  ENV XML_OUTPUT_FILE=test.xml
  INTERRUPT SIGTERM
  STDOUT_CONTAINS ${INTERRUPTED_CONTAINS_pretty}
  FILES test.xml=hangs/interrupted_file.xml
  STATUS -15
  LABELS crash fleet)

# An interrupt while the rest of a run goes on in another process, after a case ran past its
# limit: the case running there is interrupted, the reports are complete, the end is the
# signal's.
add_e2e_test(hangs.interrupted_after_a_limit PROGRAM fixture_hangs
  ARGS --test-threads 1 --exact hangs_past_its_limit hangs_until_interrupted z_passes
  INTERRUPT SIGTERM
  STDOUT_CONTAINS "test hangs_past_its_limit ... FAILED\ntest hangs_until_interrupted ... FAILED\n"
    "---- hangs_until_interrupted stdout ----\nnote: interrupted\n"
    "test result: FAILED. 0 passed\; 2 failed\; 0 ignored\; 0 measured\; 4 filtered out\; 1 not run\;"
  STDERR_CONTAINS "error: test `hangs_past_its_limit` did not finish within 0.5s\n"
    "error: the run was interrupted (SIGTERM) while `hangs_until_interrupted` was running\n"
  STATUS -15
  LABELS crash)
