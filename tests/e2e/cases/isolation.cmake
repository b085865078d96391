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
    "sets_a_timer|crashed: alarm clock (SIGALRM)|after-crash,always"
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
    "sets_a_timer|crashed: alarm clock (SIGALRM)|after-crash,always"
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
