# Cases that take the process down or write past the streams (fixture_misbehaving): the case
# fails with what happened, the rest of the run goes on (the cases running beside it run again
# and are reported once), every format is complete, the run ends with status 101, and what was
# written to the standard descriptors is kept.

# Where a sanitizer stops a case before the runner sees it, the case is not run there:
# UndefinedBehaviorSanitizer (built with AddressSanitizer) reports the null pointer and the
# division itself and ends the process.
set(CRASH_SANITIZED "")
if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
  set(CRASH_SANITIZED crash_dereferences_null crash_divides_by_zero)
endif()
# Sanitizers keep the C library's _exit, which ends the run where it stands.
# They also start a case's threads themselves, so the runner cannot tell which case started the
# thread that threw: beside other cases none is blamed, and the case, which waits for that
# thread, finishes only at a time limit.
set(CRASH_UNPINNED "")
if(CMAKE_CXX_FLAGS MATCHES "sanitize=")
  list(APPEND CRASH_SANITIZED exit_now_0 exit_now_3)
  set(CRASH_UNPINNED crash_thread_throws)
endif()

# add_misbehaving_runs(<case> <error line> <message> [GOLDEN])
# Runs the case alone and beside passing cases, with one and with four worker threads, in
# every format. Each run must end with status 101, the error line on standard error, the case
# failed with the message in the format's own way, every other case passed once, and JSON and
# XML that parse and agree with the run. With GOLDEN, the runs whose output does not depend on
# timing are compared with golden files (pretty and terse), and so is the log file of the run
# beside passing cases; with four threads beside cases that finish at once, which of them is
# reported before the crash depends on timing, so those runs are only checked.
function(add_misbehaving_runs case error_line message)
  cmake_parse_arguments(PARSE_ARGV 3 RUNS "GOLDEN" "" "")
  if(case IN_LIST CRASH_SANITIZED)
    return()
  endif()
  set(setups alone_1 alone_4 beside_1 beside_4)
  if(case IN_LIST CRASH_UNPINNED)
    list(REMOVE_ITEM setups beside_4)
  endif()
  set(setup_args_alone_1 --test-threads 1 --exact ${case})
  set(setup_args_alone_4 --test-threads 4 --exact ${case})
  set(setup_args_beside_1 --test-threads 1 --exact a_passes ${case} z_passes)
  set(setup_args_beside_4 --test-threads 4 --exact a_passes ${case} sleeps_a_little z_passes)
  # A case alone reports the same with one thread and with four: one golden file for both.
  set(golden_of_alone_1 alone)
  set(golden_of_alone_4 alone)
  set(golden_of_beside_1 beside_1)
  foreach(setup IN LISTS setups)
    set(setup_error "${error_line}")
    set(setup_message "${message}")
    # Beside it, every other case passes once: two on one thread, three on four.
    set(passed 0)
    if(setup STREQUAL "beside_1")
      set(passed 2)
    elseif(setup STREQUAL "beside_4")
      set(passed 3)
    endif()
    set(passes_pretty "test result: FAILED. ${passed} passed")
    set(passes_terse "${passes_pretty}")
    set(passes_json "\"event\": \"failed\", \"passed\": ${passed}, \"failed\": 1,")
    set(passes_junit "failures=\"1\"")
    # A message ending in ": " is only the start of the message.
    set(line_end "\n")
    set(json_end "\" }")
    set(xml_end "\" type=\"assert\"/>")
    if(setup_message MATCHES ": $")
      set(line_end "")
      set(json_end "")
      set(xml_end "")
    endif()
    set(contains_pretty "test ${case} ... FAILED" "note: ${setup_message}${line_end}")
    set(contains_terse "${case} --- FAILED\n" "note: ${setup_message}${line_end}")
    set(contains_json "\"name\": \"${case}\", \"event\": \"failed\""
                      "\"message\": \"${setup_message}${json_end}")
    set(contains_junit
        "name=\"${case}\" time=\"0\"><failure message=\"${setup_message}${xml_end}")
    foreach(format IN LISTS E2E_FORMATS)
      set(expected STDOUT_CONTAINS ${contains_${format}} "${passes_${format}}")
      set(files "")
      set(log_args "")
      if(RUNS_GOLDEN AND NOT setup STREQUAL "beside_4")
        if(format STREQUAL "pretty" OR format STREQUAL "terse")
          set(expected STDOUT crashes/${case}.${golden_of_${setup}}.${format}.stdout)
        endif()
        # The log file's warning goes to standard output, before the machine formats.
        if(setup STREQUAL "beside_1" AND expected MATCHES "^STDOUT;")
          set(log_args --logfile run.log)
          set(files FILES run.log=crashes/${case}.beside.log)
        endif()
      endif()
      set(labels crash)
      if(setup MATCHES "_4$")
        list(APPEND labels threads)
      endif()
      add_e2e_test(crashes.${case}.${setup}.${format} PROGRAM fixture_misbehaving
        ARGS ${setup_args_${setup}} ${E2E_FORMAT_ARGS_${format}} ${log_args}
        ENV ${E2E_UNSTABLE_ENV}
        ${expected} ${E2E_FORMAT_CHECKS_${format}} ${files}
        STDERR_CONTAINS "${setup_error}"
        STATUS 101
        LABELS ${labels})
    endforeach()
  endforeach()
endfunction()

if(WIN32)
  # Wine aborts a thread whose stack overflows without raising the overflow where a filter can
  # see it; the runner then sees the thread end, and the wording differs from Windows', so only
  # the start of the message is compared.
  set(CRASH_ROWS
    "crash_aborts|crashed: aborted (SIGABRT)"
    "crash_dereferences_null|crashed: access violation (exception 0xC0000005)"
    "crash_overflows_the_stack|crashed: "
    "exit_3|ended the process (exit status not known)"
    "exit_now_0|ended the process (exit status 0)"
    "exit_now_3|ended the process (exit status 3)")
else()
  set(CRASH_ROWS
    "crash_aborts|crashed: aborted (SIGABRT)"
    "crash_assertion_fails|crashed: aborted (SIGABRT)"
    "crash_dereferences_null|crashed: segmentation fault (SIGSEGV)"
    "crash_divides_by_zero|crashed: integer divide by zero (SIGFPE)"
    "crash_overflows_the_stack|crashed: stack overflow (SIGSEGV)"
    "crash_thread_throws|crashed: std::terminate called after an uncaught exception: thrown on a thread the test started"
    "exit_0|ended the process (exit status 0)"
    "exit_3|ended the process (exit status 3)"
    "exit_now_0|ended the process (exit status 0)"
    "exit_now_3|ended the process (exit status 3)"
    "exit_quick|ended the process (quick_exit, exit status not known)")
endif()
set(CRASH_GOLDEN GOLDEN)
if(WIN32)
  set(CRASH_GOLDEN "")
endif()
foreach(row IN LISTS CRASH_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 case)
  list(GET fields 1 what)
  if(what MATCHES "^ended the process")
    set(error_line "error: test `${case}` ${what} before the run finished\n")
  else()
    set(error_line "error: test `${case}` ${what}")
  endif()
  # The thread that threw runs no case; the case that started it is blamed, also beside others.
  add_misbehaving_runs(${case} "${error_line}" "the test ${what}" ${CRASH_GOLDEN})
endforeach()

# --no-capture changes nothing of the above: the crash is reported all the same.
if(NOT "crash_dereferences_null" IN_LIST CRASH_SANITIZED AND NOT WIN32)
  add_e2e_test(crashes.without_capture PROGRAM fixture_misbehaving
    ARGS --no-capture --test-threads 1 --exact a_passes crash_dereferences_null z_passes
    STDOUT crashes/without_capture.stdout
    STDERR_CONTAINS "error: test `crash_dereferences_null` crashed: segmentation fault (SIGSEGV)\n"
    STATUS 101
    LABELS crash)
endif()

# Output written with C's stdio, straight to the descriptors or by a child process is the
# case's captured output, each case's exactly its own, however much it writes.
add_e2e_test(crashes.printf_and_write_captured PROGRAM fixture_misbehaving
  ARGS --show-output --test-threads 1 --exact print_printf_lines print_write_lines
  CHECKS capture)
add_e2e_test(crashes.mebibytes_captured PROGRAM fixture_misbehaving
  ARGS --show-output --test-threads 1 --exact print_printf_mebibyte print_write_mebibyte
  CHECKS capture
  TIMEOUT 600)
if(NOT WIN32)
  # cmd.exe ends the child's line with CR LF.
  add_e2e_test(crashes.child_process_captured PROGRAM fixture_misbehaving
    ARGS --show-output --test-threads 1 --exact print_from_a_child
    CHECKS capture)
endif()
# A forked copy of the process that calls exit() is not the run ending early. (Under
# AddressSanitizer the copy's exit runs the leak check, which finds the memory of the threads
# left behind by the fork and fails the copy.)
if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize=address")
  add_e2e_test(crashes.forked_child_exits_on_its_own PROGRAM fixture_misbehaving
    ARGS --show-output --test-threads 1 --exact print_from_a_forked_child
    CHECKS capture
    STDERR EMPTY)
endif()
# With four threads the mebibytes are written while both cases run: some or all of it is stray
# output then, but not a byte is lost or doubled, and the reports still parse.
foreach(format IN ITEMS json junit)
  set(bytes "")
  if(format STREQUAL "json")
    set(bytes CAPTURED_BYTES 2257780)
  endif()
  add_e2e_test(crashes.mebibytes_in_parallel.${format} PROGRAM fixture_misbehaving
    ARGS --show-output --test-threads 4 --exact print_printf_mebibyte print_write_mebibyte
         ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV}
    ${E2E_FORMAT_CHECKS_${format}} ${bytes}
    TIMEOUT 600
    LABELS threads)
endforeach()

# A failed case shows what it wrote to the descriptors before its failure report; the machine
# formats carry it in their own way and stay parseable.
set(PRINTED_FAILURE_CONTAINS_json
  "\"name\": \"print_then_fails\", \"event\": \"failed\", \"stdout\": \"print_then_fails: 0\\n\\nthread 'print_then_fails' (")
# (An expected text can hold neither a semicolon nor an unmatched bracket, so the character
# references between CDATA sections are left out.)
set(PRINTED_FAILURE_CONTAINS_junit
  "<failure message=\"assertion `left == right` failed\" type=\"assert\">"
  "</failure><system-out><![CDATA[print_then_fails: 0]]>"
  "<![CDATA[assertion `left == right` failed]]>")
foreach(format IN LISTS E2E_FORMATS)
  set(labels "")
  if(format STREQUAL "pretty" OR format STREQUAL "terse")
    if(WIN32)
      set(expected STDOUT_CONTAINS "---- print_then_fails stdout ----\nprint_then_fails: 0\n\nthread 'print_then_fails' (")
    else()
      # The failure report's column is the check's first character as g++ records it.
      set(expected STDOUT crashes/printed_failure.${format}.stdout)
      set(labels golden)
    endif()
  else()
    set(expected STDOUT_CONTAINS ${PRINTED_FAILURE_CONTAINS_${format}})
  endif()
  add_e2e_test(crashes.printed_failure.${format} PROGRAM fixture_misbehaving
    ARGS --test-threads 1 --exact print_printf_lines print_then_fails print_write_lines
         ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV}
    ${expected} ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    LABELS ${labels})
endforeach()

# Two cases that both write while both run: their bytes are stray output, headed with both
# names, after the sections (pretty, terse), in the suite line (JSON) or the suite's
# system-out (JUnit).
set(STRAY_BLOCK
  "---- written while `stray_meets_a`, `stray_meets_b` were running ----\nstray_meets_a: 0\nstray_meets_b: 0\n")
set(STRAY_CONTAINS_pretty "\nstray output:\n\n${STRAY_BLOCK}\n\ntest result: ok.")
set(STRAY_CONTAINS_terse "\nstray output:\n\n${STRAY_BLOCK}\n\ntest result: ok.")
set(STRAY_CONTAINS_json
  "\"stdout\": \"---- written while `stray_meets_a`, `stray_meets_b` were running ----\\nstray_meets_a: 0\\nstray_meets_b: 0\\n\\n\" }\n")
set(STRAY_CONTAINS_junit
  "<system-out><![CDATA[---- written while `stray_meets_a`, `stray_meets_b` were running ----]]>"
  "<![CDATA[stray_meets_a: 0]]>" "<![CDATA[stray_meets_b: 0]]>"
  "<![CDATA[]]></system-out><system-err/></testsuite>")
foreach(format IN LISTS E2E_FORMATS)
  add_e2e_test(crashes.stray_output.${format} PROGRAM fixture_misbehaving
    ARGS --test-threads 4 --exact stray_meets_a stray_meets_b ${E2E_FORMAT_ARGS_${format}}
    ENV ${E2E_UNSTABLE_ENV}
    STDOUT_CONTAINS ${STRAY_CONTAINS_${format}}
    ${E2E_FORMAT_CHECKS_${format}}
    LABELS threads)
endforeach()

# Without capture, what a case writes with C's stdio goes straight through, between the pieces
# of the report.
add_e2e_test(crashes.printf_without_capture PROGRAM fixture_misbehaving
  ARGS --no-capture --test-threads 1 --exact print_printf_lines
  STDOUT_CONTAINS "\ntest print_printf_lines ... print_printf_lines: 0\n" "print_printf_lines: 4\nok\n")

# When the system refuses what the run needs (here, descriptors for the capture), the runner
# ends with "error: " and its reason.
if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  add_e2e_test(crashes.runner_failure_is_an_error_line PROGRAM fixture_misbehaving
    ARGS --exact a_passes
    LIMITS NOFILE=4
    STDOUT EMPTY
    STDERR crashes/runner_failure.stderr
    STATUS 101)
endif()
