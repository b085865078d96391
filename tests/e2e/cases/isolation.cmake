# A case that damages its process beyond what a handler on its own thread sees (fixture
# damages_its_process: a stack overflow on a thread it started, a kill, a crash after it reset
# the handler, an abort while it ignores the signal, a SIGTERM it raises itself, which is no
# interrupt of the run, a timer's SIGALRM, a breakpoint trap) costs that case only, in every
# format,
# beside cases on four threads that all pass once: in the program's own process (the default)
# for all but the kill, and with every case in a process of its own (TESTRUN_ISOLATION=always)
# for all. A passing run prints what it prints in one process; --fail-fast stops at the first
# failure there too.
if(CMAKE_CXX_FLAGS MATCHES "sanitize=")
  # Sanitizers handle faults and set up threads of their own; a kill is the same under them.
  set(DAMAGE_ROWS "kills_its_process|crashed: killed (SIGKILL)|always"
    "raises_sigterm|crashed: terminated (SIGTERM)|after-crash,always"
    "traps|crashed: trace or breakpoint trap (SIGTRAP)|after-crash,always")
elseif(WIN32)
  # Wine ends a thread whose stack overflows without a crash of its process; a process that
  # terminates itself ends with the status it gives.
  set(DAMAGE_ROWS "kills_its_process|ended the process (exit status 9)|always")
else()
  set(DAMAGE_ROWS
    "crash_overflows_a_started_thread|crashed: stack overflow (SIGSEGV)|after-crash,always"
    "kills_its_process|crashed: killed (SIGKILL)|always"
    "crashes_after_resetting_its_handler|crashed: segmentation fault (SIGSEGV)|after-crash,always"
    "aborts_while_ignoring_the_signal|crashed: aborted (SIGABRT)|after-crash,always"
    "raises_sigterm|crashed: terminated (SIGTERM)|after-crash,always"
    "traps|crashed: trace or breakpoint trap (SIGTRAP)|after-crash,always")
endif()
foreach(row IN LISTS DAMAGE_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 case)
  list(GET fields 1 what)
  list(GET fields 2 settings)
  string(REPLACE "," ";" settings "${settings}")
  set(contains_pretty "test ${case} ... FAILED" "note: the test ${what}"
                      "test result: FAILED. 3 passed")
  set(contains_json "\"name\": \"${case}\", \"event\": \"failed\", \"message\": \"the test ${what}"
                    "\"event\": \"failed\", \"passed\": 3, \"failed\": 1,")
  set(contains_junit "name=\"${case}\" time=\"0\"><failure message=\"the test ${what}"
                     "failures=\"1\" tests=\"4\"")
  foreach(setting IN LISTS settings)
    foreach(format IN ITEMS pretty json junit)
      add_e2e_test(isolation.${setting}.${case}.${format} PROGRAM fixture_damages_its_process
        ARGS --test-threads 4 --exact a_passes ${case} sleeps_a_little z_passes
             ${E2E_FORMAT_ARGS_${format}}
        ENV ${E2E_UNSTABLE_ENV} TESTRUN_ISOLATION=${setting}
        STDOUT_CONTAINS ${contains_${format}}
        ${E2E_FORMAT_CHECKS_${format}}
        STDERR_CONTAINS "error: test `${case}` ${what}"
        STATUS 101
        LABELS crash threads)
    endforeach()
  endforeach()
endforeach()

# A passing run prints the same whichever process runs its cases.
foreach(setting IN ITEMS always none)
  add_e2e_test(isolation.${setting}.passing_run_unchanged PROGRAM dashboard_projection_tests
    ARGS --test-threads 1
    ENV TESTRUN_ISOLATION=${setting}
    STDOUT dashboard/pretty.txt)
endforeach()
add_e2e_test(isolation.always.fail_fast PROGRAM fixture_damages_its_process
  ARGS --test-threads 1 --exact a_passes kills_its_process z_passes
       -Z unstable-options --fail-fast
  ENV ${E2E_UNSTABLE_ENV} TESTRUN_ISOLATION=always
  STDOUT_CONTAINS "test kills_its_process ... FAILED" "test result: FAILED. 1 passed\; 1 failed\;"
  STATUS 101
  LABELS crash)

# A case running beside a crash, an exit or a hang (fixture_beside_an_ending) finishes where it
# runs and is reported with its own outcome; it never runs twice at once, which a case holding
# a lock in the working folder would fail. Only cases never started go on in another process.
# With every case in a process of its own, the same holds inside that process. Crash and exit
# rows are POSIX-only (the texts differ on Windows).
set(BESIDE_ROWS "b_hangs|did not finish within 0.1s|the test did not finish within 0.1s")
if(NOT WIN32)
  list(APPEND BESIDE_ROWS
    "b_crashes|crashed: segmentation fault (SIGSEGV)|the test crashed: segmentation fault (SIGSEGV)"
    "b_exits|ended the process (exit status 3) before the run finished|the test ended the process (exit status 3)")
endif()
foreach(row IN LISTS BESIDE_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 case)
  list(GET fields 1 what)
  list(GET fields 2 message)
  set(contains_pretty "test a_holds_the_lock ... ok\n" "test ${case} ... FAILED"
                      "note: ${message}\n" "test result: FAILED. 2 passed" " 1 failed")
  set(contains_json "\"name\": \"a_holds_the_lock\", \"event\": \"ok\""
                    "\"event\": \"failed\", \"passed\": 2, \"failed\": 1,")
  set(contains_junit "failures=\"1\" tests=\"3\" skipped=\"0\""
                     "name=\"a_holds_the_lock\" time=\"0\"/>")
  foreach(setting IN ITEMS after-crash always)
    foreach(format IN ITEMS pretty json junit)
      add_e2e_test(isolation.${setting}.beside.${case}.${format} PROGRAM fixture_beside_an_ending
        ARGS --test-threads 4 --exact a_holds_the_lock ${case} zz_slow_1
             ${E2E_FORMAT_ARGS_${format}}
        ENV ${E2E_UNSTABLE_ENV} TESTRUN_ISOLATION=${setting}
        STDOUT_CONTAINS ${contains_${format}}
        ${E2E_FORMAT_CHECKS_${format}}
        STDERR_CONTAINS "error: test `${case}` ${what}"
        ABSENT a.lock
        STATUS 101
        LABELS crash threads)
    endforeach()
  endforeach()
endforeach()

if(WIN32)
  return()
endif()
# POSIX: a case beside a crash that does not finish within its own limit fails past it and is
# never started again; a second crash beside the first is that case's own.
foreach(setting IN ITEMS after-crash always)
  add_e2e_test(isolation.${setting}.beside_past_its_own_limit PROGRAM fixture_beside_an_ending
    ARGS --test-threads 4 --exact b_crashes c_past_its_own_limit
    ENV TESTRUN_ISOLATION=${setting}
    STDOUT_CONTAINS "test c_past_its_own_limit ... FAILED"
      "---- c_past_its_own_limit stdout ----\nnote: the test did not finish within 0.3s\n"
      "test result: FAILED. 0 passed\; 2 failed\;"
    STDERR_CONTAINS "error: test `b_crashes` crashed: segmentation fault (SIGSEGV)\n"
      "error: test `c_past_its_own_limit` did not finish within 0.3s\n"
    ABSENT a.lock
    STATUS 101
    LABELS crash threads)
  add_e2e_test(isolation.${setting}.second_crash_beside PROGRAM fixture_beside_an_ending
    ARGS --test-threads 4 --exact b_crashes c_crashes_meanwhile zz_slow_1
    ENV TESTRUN_ISOLATION=${setting}
    STDOUT_CONTAINS "test zz_slow_1 ... ok\n"
      "---- c_crashes_meanwhile stdout ----\nnote: the test crashed: segmentation fault (SIGSEGV)\n"
      "test result: FAILED. 1 passed\; 2 failed\;"
    STDERR_CONTAINS "error: test `b_crashes` crashed: segmentation fault (SIGSEGV)\n"
      "error: test `c_crashes_meanwhile` crashed: segmentation fault (SIGSEGV)\n"
    STATUS 101
    LABELS crash threads)
endforeach()

# POSIX: two crashes within a moment of each other, the second before the run has begun to
# wait for the cases beside the first: each is its case's own, and the case beside them
# finishes (a second crash that early was dropped, and the run waited for its case for ever).
foreach(setting IN ITEMS after-crash always)
  add_e2e_test(isolation.${setting}.crashes_at_once PROGRAM fixture_beside_an_ending
    ARGS --test-threads 4 --exact c_crashes_together_1 c_crashes_together_2 zz_slow_1
    ENV TESTRUN_ISOLATION=${setting}
    STDOUT_CONTAINS "test zz_slow_1 ... ok\n" "test result: FAILED. 1 passed\; 2 failed\;"
    STDERR_CONTAINS "error: test `c_crashes_together_1` crashed: segmentation fault (SIGSEGV)\n"
      "error: test `c_crashes_together_2` crashed: segmentation fault (SIGSEGV)\n"
    STATUS 101
    TIMEOUT 30
    LABELS crash threads)
endforeach()

# POSIX: a crash on a thread a case started, while the cases beside a first crash finish: the
# case that started it is the culprit where the runner starts cases' threads itself; under the
# sanitizers, where it cannot tell, the crash is the process's, with the cases running then.
if(CMAKE_CXX_FLAGS MATCHES "sanitize=")
  set(LATER_THREAD_CRASH
    "error: the process crashed while `e_starts_a_thread_that_crashes_meanwhile` was running: segmentation fault (SIGSEGV)\n")
  set(LATER_THREAD_STDOUT "test e_starts_a_thread_that_crashes_meanwhile ... ok\n")
else()
  set(LATER_THREAD_CRASH
    "error: test `e_starts_a_thread_that_crashes_meanwhile` crashed: segmentation fault (SIGSEGV)\n")
  set(LATER_THREAD_STDOUT "test e_starts_a_thread_that_crashes_meanwhile ... FAILED\n")
endif()
foreach(setting IN ITEMS after-crash always)
  add_e2e_test(isolation.${setting}.thread_crash_beside PROGRAM fixture_beside_an_ending
    ARGS --test-threads 4 --exact b_crashes e_starts_a_thread_that_crashes_meanwhile
    ENV TESTRUN_ISOLATION=${setting}
    STDOUT_CONTAINS "${LATER_THREAD_STDOUT}"
    STDERR_CONTAINS "error: test `b_crashes` crashed: segmentation fault (SIGSEGV)\n"
      "${LATER_THREAD_CRASH}"
    STATUS 101
    TIMEOUT 30
    LABELS crash threads)
endforeach()

# POSIX: a timer's SIGALRM goes to the process as a whole, so no case can be blamed: the cases
# finish where they run, and the run fails as a crash of its own in every format.
foreach(setting IN ITEMS after-crash always)
  add_e2e_test(isolation.${setting}.sets_a_timer PROGRAM fixture_damages_its_process
    ARGS --test-threads 4 --exact a_passes sets_a_timer sleeps_a_little z_passes
         ${E2E_FORMAT_ARGS_json}
    ENV ${E2E_UNSTABLE_ENV} TESTRUN_ISOLATION=${setting}
    STDOUT_CONTAINS "\"event\": \"failed\", \"passed\": 4, \"failed\": 0,"
      "\"failed_outside_the_tests\": true"
    CHECKS json
    STDERR_CONTAINS "were running: alarm clock (SIGALRM)\n"
    STATUS 101
    LABELS crash threads)
endforeach()

# A crash on a thread that a finished case started names that case and blames none: the case
# running then (one or several) passes, and every report says the run failed, as its status
# does. Only where the runner starts a case's threads itself (glibc, not the sanitizers).
if(CMAKE_CXX_FLAGS MATCHES "sanitize=")
  return()
endif()
set(LEFT_THREAD_ERROR
  "error: a thread that test `d_leaves_a_crashing_thread` started crashed after `d_leaves_a_crashing_thread` finished: segmentation fault (SIGSEGV)\n")
foreach(threads IN ITEMS 1 4)
  set(sleepers zz_slow_1 zz_slow_2)
  if(threads EQUAL 4)
    list(APPEND sleepers zz_slow_3 zz_slow_4)
  endif()
  list(LENGTH sleepers passed)
  math(EXPR passed "${passed} + 1")
  set(contains_pretty "test zz_slow_1 ... ok\n" "test result: FAILED. ${passed} passed" " 0 failed")
  set(contains_json "\"event\": \"failed\", \"passed\": ${passed}, \"failed\": 0,"
                    "\"failed_outside_the_tests\": true")
  set(contains_junit "errors=\"1\" failures=\"0\"")
  foreach(format IN ITEMS pretty json junit)
    add_e2e_test(isolation.left_behind_thread_crashes.${threads}.${format}
      PROGRAM fixture_beside_an_ending
      ARGS --test-threads ${threads} --exact d_leaves_a_crashing_thread ${sleepers}
           ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV}
      STDOUT_CONTAINS ${contains_${format}}
      ${E2E_FORMAT_CHECKS_${format}}
      STDERR_CONTAINS "${LEFT_THREAD_ERROR}"
      STATUS 101
      LABELS crash threads)
  endforeach()
endforeach()
