# Death checks (fixture_death_checks): each outcome of TESTRUN_ASSERT_CRASHES and
# TESTRUN_ASSERT_EXITS, the EXPECT forms going on, two checks in one case, a check its process
# does not reach, statements that throw or fail a check; on four threads while two cases keep
# threads busy, in every format.
set(DEATH_ABORTED "aborted (SIGABRT)")
set(DEATH_SOURCE "tests/fixtures/death_checks.cpp")
if(WIN32)
  set(DEATH_ABORTED "")
  set(DEATH_SOURCE "tests\\fixtures\\death_checks.cpp")
endif()
set(DEATH_FAILURES
  "`std::exit(3)` should crash, but it exited with status 3"
  "`returns()` should crash, but it returned normally"
  "`say_then_abort(\"out of range\")` crashed, but its standard error does not contain `bad pointer`"
  "`returns()` should exit with status 3, but it returned normally"
  "`std::abort()` should exit with status 3, but it crashed: ${DEATH_ABORTED}"
  "`say_then_exit(\"four\", 4)` should exit with status 3, but it exited with status 4"
  "`std::abort()` should crash, but its process never reached the check"
  "`throw std::runtime_error(\"boom\")` should crash, but it threw `std::runtime_error` with what() \"boom\""
  "`TESTRUN_ASSERT_EQ(1 + 1, 3)` should exit with status 3, but it failed a check at ${DEATH_SOURCE}:130:"
  ": assertion `left == right` failed\n  left: 2\n right: 3"
  "`throw 3` should exit with status 3, but it threw `int` with the value 3")
set(DEATH_CONTAINS_pretty
  ${DEATH_FAILURES}
  "its standard error:\nfour\n"
  "went on\n"
  "went on after 3\n"
  "test result: FAILED. 8 passed" " 11 failed")
set(DEATH_CONTAINS_terse "test result: FAILED. 8 passed" " 11 failed")
set(DEATH_CONTAINS_json
  "\"name\": \"second_check_runs_its_own\", \"event\": \"ok\""
  "\"event\": \"failed\", \"passed\": 8, \"failed\": 11,")
set(DEATH_CONTAINS_junit "failures=\"11\" tests=\"19\"")
foreach(format IN LISTS E2E_FORMATS)
  add_e2e_test(death_checks.${format} PROGRAM fixture_death_checks
    ARGS --test-threads 4 ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV}
    STDOUT_CONTAINS ${DEATH_CONTAINS_${format}}
    ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    LABELS crash threads)
endforeach()

# The setting that a death check's process gets is the runner's own: set by hand, refused.
add_e2e_test(death_checks.setting_refused PROGRAM fixture_death_checks
  ARGS --exact busy_a
  ENV TESTRUN_DEATH_CHECK=0,1,2,busy_a
  STDERR_CONTAINS "error: TESTRUN_DEATH_CHECK is set only by the test runner, for a process it starts itself\n"
  STATUS 101
  LABELS crash)
add_e2e_test(death_checks.continuation_setting_refused PROGRAM fixture_death_checks
  ARGS --exact busy_a
  ENV TESTRUN_CONTINUED_RUN=0,1
  STDERR_CONTAINS "error: TESTRUN_CONTINUED_RUN is set only by the test runner, for a process it starts itself\n"
  STATUS 101
  LABELS crash)
