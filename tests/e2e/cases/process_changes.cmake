# A case that closes or replaces a descriptor the runner uses, or leaves the action of a signal
# the runner watches changed, fails, and the runner keeps its descriptor or puts its action
# back: the cases beside it pass, and the reports are whole. A case that sets a crash signal to
# its default action or ignores it, then crashes, costs only itself (the run goes on past it).
# A case that puts back what it set passes. Fixture leaves_its_process_changed, in every format.
# POSIX with the GNU C library; the sanitizers keep these calls to themselves.
if(WIN32 OR CMAKE_CXX_FLAGS MATCHES "sanitize=")
  return()
endif()
set(CHANGE_ROWS
  "closes_a_range_from_3|the test closed or replaced descriptor 3, which the test runner uses"
  "replaces_a_runner_descriptor|the test closed or replaced descriptor 3, which the test runner uses"
  "leaves_a_handler_of_its_own|the test left the action of SIGSEGV changed"
  "ignores_sigterm|the test left the action of SIGTERM changed"
  "ignores_sigchld|the test left the action of SIGCHLD changed"
  "keeps_its_children_from_waiting|the test left the action of SIGCHLD changed"
  "falls_back_from_its_handler|the test crashed: segmentation fault (SIGSEGV)")
foreach(row IN LISTS CHANGE_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 case)
  list(GET fields 1 what)
  set(contains_pretty "test ${case} ... FAILED" "${what}" "test a_passes ... ok"
                      "test z_passes ... ok" "test result: FAILED. 2 passed")
  set(contains_json "\"name\": \"${case}\", \"event\": \"failed\"" "${what}"
                    "\"event\": \"failed\", \"passed\": 2, \"failed\": 1,")
  set(contains_junit "name=\"${case}\"" "<failure" "${what}" "failures=\"1\" tests=\"3\"")
  foreach(format IN ITEMS pretty json junit)
    add_e2e_test(process_changes.${case}.${format} PROGRAM fixture_leaves_its_process_changed
      ARGS --test-threads 4 --exact a_passes ${case} z_passes ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV}
      STDOUT_CONTAINS ${contains_${format}}
      ${E2E_FORMAT_CHECKS_${format}}
      STATUS 101
      LABELS crash)
  endforeach()
endforeach()

# With SIGCHLD ignored the system reaps children itself, and no one learns how they ended: a
# death check after a case that left it so still sees its statement's status, and so does one
# in a program started with it ignored (as a shell's trap '' CHLD leaves it).
foreach(case IN ITEMS ignores_sigchld keeps_its_children_from_waiting)
  add_e2e_test(process_changes.death_check_after.${case} PROGRAM fixture_leaves_its_process_changed
    ARGS --test-threads 1 --exact ${case} zz_checks_an_exit
    STDOUT_CONTAINS "test ${case} ... FAILED" "test zz_checks_an_exit ... ok"
    STATUS 101)
endforeach()
add_test(NAME e2e.process_changes.death_check_started_with_sigchld_ignored
  COMMAND bash -c "trap '' CHLD && exec \"$@\"" bash
          $<TARGET_FILE:fixture_leaves_its_process_changed> --test-threads 1 --exact
          zz_checks_an_exit)
set_tests_properties(e2e.process_changes.death_check_started_with_sigchld_ignored PROPERTIES
  PASS_REGULAR_EXPRESSION "test zz_checks_an_exit \\.\\.\\. ok" LABELS "e2e")

add_e2e_test(process_changes.puts_back_what_it_set PROGRAM fixture_leaves_its_process_changed
  ARGS --test-threads 1 --exact a_passes puts_back_what_it_set z_passes
  STDOUT_CONTAINS "test puts_back_what_it_set ... ok" "test result: ok. 3 passed"
  STATUS 0)

# Whether the cases run in the program's own process or each in a process of its own: the crash
# after the default action was set and the abort while the signal is ignored cost their case
# only, and a case that closes every descriptor from 3 up fails alone (its process's channel to
# the reporting process is kept open too).
foreach(setting IN ITEMS after-crash always)
  foreach(row IN ITEMS "crashes_after_resetting_its_handler|segmentation fault (SIGSEGV)"
                       "aborts_while_ignoring_the_signal|aborted (SIGABRT)"
                       "closes_every_descriptor|closed or replaced descriptor 3")
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 case)
    list(GET fields 1 what)
    add_e2e_test(process_changes.${setting}.${case} PROGRAM fixture_damages_its_process
      ARGS --test-threads 4 --exact a_passes ${case} sleeps_a_little z_passes
      ENV TESTRUN_ISOLATION=${setting}
      STDOUT_CONTAINS "test ${case} ... FAILED" "${what}" "test sleeps_a_little ... ok"
                      "test result: FAILED. 3 passed"
      STATUS 101
      LABELS crash threads)
  endforeach()
endforeach()
