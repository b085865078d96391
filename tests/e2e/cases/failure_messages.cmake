# Failures whose message says what happened (fixture_failure_messages): a failed check, a
# skip, a death check and a number on a thread the case started end the process by
# std::terminate, and the crash names the check's position and message, or the skip, or the
# value; a body that throws a C string or a number shows the value; two char pointers compared
# show their addresses. One thread, so that each crash is its case's alone; in every format.
set(MESSAGES_SOURCE "tests/fixtures/failure_messages.cpp")
set(MESSAGES_TERMINATED "crashed: std::terminate called after")
set(MESSAGES_STDERR
  "error: test `thread_assertion_fails` ${MESSAGES_TERMINATED} a failed check at ${MESSAGES_SOURCE}:31:"
  ": assertion `left == right` failed\n  left: 2\n right: 3\n"
  "error: test `thread_expectation_fails` ${MESSAGES_TERMINATED} a failed check at ${MESSAGES_SOURCE}:38:"
  ": assertion failed: stock > 0\n  left: 0\n right: 0\ncontext:\n  row 4\n"
  "error: test `thread_skips` ${MESSAGES_TERMINATED} testrun::skip(\"no supplier feed\"), which skips a test only from the test's own thread\n"
  "error: test `thread_death_check` ${MESSAGES_TERMINATED} a failed check at ${MESSAGES_SOURCE}:47:"
  ": a death check runs only on the thread of a test case\n"
  "error: test `thread_throws_a_number` ${MESSAGES_TERMINATED} an uncaught exception of type `int` with the value 7\n")
set(MESSAGES_THROWN
  "the test threw `char const*` with the value \"disk full\""
  "the test threw `int` with the value 42")
set(MESSAGES_CONTAINS_pretty
  ${MESSAGES_THROWN}
  "assertion `left == right` failed\n  left: \"mug\" at 0x"
  "\n right: \"mug\" at 0x"
  "\nboth are char pointers: their addresses are compared\n"
  "note: the test crashed: std::terminate called after a failed check at ${MESSAGES_SOURCE}:31:"
  "test result: FAILED. 0 passed" " 8 failed")
set(MESSAGES_CONTAINS_terse ${MESSAGES_THROWN} "test result: FAILED. 0 passed" " 8 failed")
set(MESSAGES_CONTAINS_json
  "the test threw `int` with the value 42"
  "\"event\": \"failed\", \"passed\": 0, \"failed\": 8,")
set(MESSAGES_CONTAINS_junit
  "the test threw `int` with the value 42"
  "failures=\"8\" tests=\"8\"")
# POSIX only: the Windows leg reports std::terminate on a started thread as its C runtime ends
# it, as the crash rows of crashes.cmake do.
if(NOT WIN32)
  foreach(format IN LISTS E2E_FORMATS)
    add_e2e_test(failure_messages.${format} PROGRAM fixture_failure_messages
      ARGS --test-threads 1 ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV}
      STDOUT_CONTAINS ${MESSAGES_CONTAINS_${format}}
      STDERR_CONTAINS ${MESSAGES_STDERR}
      ${E2E_FORMAT_CHECKS_${format}}
      STATUS 101
      LABELS crash threads)
  endforeach()
endif()

# Without the cases on started threads, on every platform: what a body throws, and two char
# pointers.
add_e2e_test(failure_messages.thrown_values PROGRAM fixture_failure_messages
  ARGS --exact throws_a_c_string throws_a_number compares_two_char_pointers
  STDOUT_CONTAINS ${MESSAGES_THROWN}
    "\nboth are char pointers: their addresses are compared\n"
    "test result: FAILED. 0 passed" " 3 failed"
  STATUS 101)
