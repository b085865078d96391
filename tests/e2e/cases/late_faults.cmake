# Trouble a case leaves behind (fixture_late_faults): a thread that crashes as the run ends,
# and memory taken until none is left. The reports already made are never lost, and the run
# ends with status 101 and an error line wherever it cannot end cleanly.

# A thread left behind by crash_left_behind aborts once the case's thread ends, which happens
# when the run lets its threads go, after every report is written: the reports stand complete,
# and the crash, which no case can be blamed for, gets a line of its own. With one thread and
# with four, where the results come in any order.
set(LATE_LEFT_BEHIND_ARGS a_passes crash_left_behind z_passes)
# The other worker threads may have ended, not yet joined, when the crash ends the process;
# ThreadSanitizer would count them as leaked and change the status.
set(LATE_LEFT_BEHIND_ENV "")
if(CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
  set(LATE_LEFT_BEHIND_ENV
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0")
endif()
set(LATE_LEFT_BEHIND_CONTAINS_pretty
  "test crash_left_behind ... ok\n"
  "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 5 filtered out; finished in ")
set(LATE_LEFT_BEHIND_CONTAINS_json
  "{ \"type\": \"test\", \"name\": \"crash_left_behind\", \"event\": \"ok\" }\n"
  "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 3, \"failed\": 0,")
set(LATE_LEFT_BEHIND_CONTAINS_junit
  "failures=\"0\" tests=\"3\" skipped=\"0\" >"
  "<testcase classname=\"integration\" name=\"crash_left_behind\" time=\"0\"/>")
foreach(threads IN ITEMS 1 4)
  foreach(format IN ITEMS pretty json junit)
    set(expected STDOUT_CONTAINS ${LATE_LEFT_BEHIND_CONTAINS_${format}})
    if(threads EQUAL 1 AND format STREQUAL "pretty")
      set(expected STDOUT late_faults/crash_left_behind.stdout)
    endif()
    add_e2e_test(late_faults.crash_left_behind.${threads}.${format} PROGRAM fixture_late_faults
      ARGS --test-threads ${threads} --exact ${LATE_LEFT_BEHIND_ARGS}
           ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV} ${LATE_LEFT_BEHIND_ENV}
      ${expected} ${E2E_FORMAT_CHECKS_${format}}
      STDERR late_faults/crash_after_the_run.stderr
      STATUS 101
      LABELS crash threads)
  endforeach()
endforeach()

# A thread left behind that crashes while the process ends after its run, let go by an exit
# handler the case registered or by a static object of the program as it is destroyed: the
# runner's crash handlers are still in place, the reports stand complete, and the crash gets
# its line and status 101 instead of ending the process silently by the signal.
if(WIN32)
  set(LATE_BAD_ACCESS "access violation (exception 0xC0000005)")
else()
  set(LATE_BAD_ACCESS "segmentation fault (SIGSEGV)")
endif()
foreach(moment IN ITEMS exit teardown)
  set(case crash_left_behind_at_${moment})
  foreach(threads IN ITEMS 1 4)
    add_e2e_test(late_faults.${case}.${threads} PROGRAM fixture_late_faults
      ARGS --test-threads ${threads} --exact a_passes ${case} z_passes
      ENV ${LATE_LEFT_BEHIND_ENV}
      STDOUT_CONTAINS
        "test ${case} ... ok\n" "\ntest result: ok. 3 passed" " 5 filtered out"
      STDERR_CONTAINS "error: the process crashed after the run finished: ${LATE_BAD_ACCESS}\n"
      STATUS 101
      LABELS crash threads)
  endforeach()
endforeach()

# Memory. Only where the address space can be limited, and not under a sanitizer, which reserves
# far more address space than the limit. 2 GB is taken in a few dozen steps.
if(WIN32 OR CMAKE_CXX_FLAGS MATCHES "sanitize")
  return()
endif()
set(LATE_ADDRESS_SPACE AS=2000000000)

# A case that runs out of memory fails with std::bad_alloc and its failure report, and the run
# goes on: whether the memory is the case's own, given back as the exception leaves it, or kept
# for good, when the runner gives back memory it set aside for that report. One worker thread:
# with several, the runner's own thread may meet the memory gone while the case holds it.
foreach(case IN ITEMS memory_kept memory_released_when_thrown)
  set(contains_pretty
    "test ${case} ... FAILED\n"
    "\n---- ${case} stdout ----\n\nthread '${case}' (2) panicked at tests/fixtures/late_faults.cpp:"
    ":\nstd::bad_alloc\nnote: run the test program under a debugger"
    "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 5 filtered out;")
  set(contains_json
    "{ \"type\": \"test\", \"name\": \"${case}\", \"event\": \"failed\", \"stdout\": \"\\nthread '${case}' (2) panicked at tests/fixtures/late_faults.cpp:"
    ":\\nstd::bad_alloc\\nnote: run the test program under a debugger")
  set(contains_junit
    "failures=\"1\" tests=\"3\""
    "<testcase classname=\"integration\" name=\"${case}\" time=\"0\"><failure message=\"std::bad_alloc\" type=\"assert\">"
    "<![CDATA[std::bad_alloc]]>")
  foreach(format IN ITEMS pretty json junit)
    add_e2e_test(late_faults.${case}.${format} PROGRAM fixture_late_faults
      ARGS --test-threads 1 --exact a_passes ${case} z_passes ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV}
      LIMITS ${LATE_ADDRESS_SPACE}
      STDOUT_CONTAINS ${contains_${format}}
      ${E2E_FORMAT_CHECKS_${format}}
      STDERR EMPTY
      STATUS 101)
  endforeach()
endforeach()

# A case that keeps every byte and passes leaves the runner no memory to report it with (the
# JSON line of its 100 KiB of output): the reports already made go out, then the error line.
add_e2e_test(late_faults.memory_kept_after_printing.json PROGRAM fixture_late_faults
  ARGS --test-threads 1 --show-output --exact a_passes memory_kept_after_printing z_passes
       ${E2E_FORMAT_ARGS_json}
  ENV ${E2E_UNSTABLE_ENV}
  LIMITS ${LATE_ADDRESS_SPACE}
  STDOUT_CONTAINS
    "{ \"type\": \"test\", \"name\": \"a_passes\", \"event\": \"ok\" }\n{ \"type\": \"test\", \"event\": \"started\", \"name\": \"memory_kept_after_printing\" }\n"
  STDERR late_faults/out_of_memory.stderr
  STATUS 101)
