# The run engine seen from outside: capture under parallel runs, write errors, exit statuses,
# --fail-fast, the 60-second warning, internal failures, the log file and benchmarks.

# Exit statuses: passing and ignored cases give 0, any failure 101, help and listings 0.
add_e2e_test(engine.passing_run_exits_0 PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 passing ignored
  STDOUT engine/passing_and_ignored.stdout
  STATUS 0)
add_e2e_test(engine.empty_selection_exits_0 PROGRAM fixture_mixed_outcomes
  ARGS no_such_case
  STDOUT console/filter_matches_nothing.stdout
  STATUS 0)
add_e2e_test(engine.failing_run_exits_101 PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --exact passing std_exception
  STDOUT engine/one_failure.stdout
  STATUS 101)
add_e2e_test(engine.listing_exits_0 PROGRAM fixture_mixed_outcomes
  ARGS --list
  STDOUT_CONTAINS "15 tests, 0 benchmarks\n"
  STATUS 0)
add_e2e_test(engine.refused_command_line_exits_101 PROGRAM fixture_mixed_outcomes
  ARGS --color sometimes
  STDOUT EMPTY
  STDERR engine/refused_color.stderr
  STATUS 101)

# Cases printing many lines at once each capture exactly their own lines, in order; the
# same holds with one worker thread.
add_e2e_test(engine.parallel_capture_keeps_each_case_apart PROGRAM fixture_many_lines
  ARGS --show-output --test-threads 4
  CHECKS capture
  LABELS threads)
add_e2e_test(engine.sequential_capture PROGRAM fixture_many_lines
  ARGS --show-output --test-threads 1
  CHECKS capture)

# Without capture a case's output goes straight to the console between the report pieces, and
# its failure report to standard error.
add_e2e_test(engine.no_capture_interleaves_output PROGRAM fixture_mixed_outcomes
  ARGS --no-capture --test-threads 1 --exact passing_with_output failing_after_output
  STDOUT engine/no_capture.stdout
  STDERR engine/no_capture.stderr
  STATUS 101
  LABELS golden)
add_e2e_test(engine.no_capture_from_the_environment PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --exact passing_with_output
  ENV TESTRUN_NOCAPTURE=1
  STDOUT engine/no_capture_from_the_environment.stdout)

# Standard output that cannot be written ends the run or listing with the error line. The
# system's description of the error differs between Windows versions (and Wine), so there only
# the fixed parts and the error code are compared: ERROR_DISK_FULL and ERROR_PATH_NOT_FOUND.
# A pipe whose reader has gone is compared without its code, which Wine and Windows need not
# share.
if(WIN32)
  set(ENGINE_WRITE_ERROR_START "error: io error when listing tests: ")
  set(ENGINE_FULL_DEVICE STDERR_CONTAINS "${ENGINE_WRITE_ERROR_START}" " (os error 112)\n")
  set(ENGINE_CLOSED_PIPE STDERR_CONTAINS "${ENGINE_WRITE_ERROR_START}" " (os error ")
  set(ENGINE_MISSING_FOLDER STDERR_CONTAINS "${ENGINE_WRITE_ERROR_START}" " (os error 3)\n")
else()
  set(ENGINE_FULL_DEVICE STDERR engine/full_device.stderr)
  set(ENGINE_CLOSED_PIPE STDERR engine/closed_pipe.stderr)
  set(ENGINE_MISSING_FOLDER STDERR engine/missing_folder.stderr)
endif()
add_e2e_test(engine.run_to_a_full_device PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 passing
  STDOUT_TARGET full
  ${ENGINE_FULL_DEVICE} ${ENGINE_WRITE_ERROR}
  STATUS 101)
add_e2e_test(engine.listing_to_a_full_device PROGRAM fixture_mixed_outcomes
  ARGS --list
  STDOUT_TARGET full
  ${ENGINE_FULL_DEVICE} ${ENGINE_WRITE_ERROR}
  STATUS 101)
add_e2e_test(engine.run_to_a_closed_pipe PROGRAM fixture_mixed_outcomes
  ARGS passing
  STDOUT_TARGET closed
  ${ENGINE_CLOSED_PIPE} ${ENGINE_WRITE_ERROR}
  STATUS 101)
add_e2e_test(engine.help_to_a_closed_pipe PROGRAM fixture_mixed_outcomes
  ARGS --help
  STDOUT_TARGET closed
  ${ENGINE_CLOSED_PIPE} ${ENGINE_WRITE_ERROR}
  STATUS 101)

# The log file: one line per result or listed entry; one that cannot be created stops the run
# before its header.
add_e2e_test(engine.log_file_of_a_run PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --skip sleeps --logfile run.log
  FILES run.log=engine/run.log
  STATUS 101)
add_e2e_test(engine.log_file_with_times PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --ensure-time --test-threads 2 sleeps ignored_plain
       --logfile run.log
  ENV ${E2E_UNSTABLE_ENV}
  FILES run.log=engine/timed_run.log
  STATUS 101
  LABELS threads)
add_e2e_test(engine.log_file_of_a_listing PROGRAM fixture_with_benchmarks
  ARGS --list --logfile list.log
  FILES list.log=engine/list.log)
add_e2e_test(engine.log_file_in_a_missing_folder PROGRAM fixture_mixed_outcomes
  ARGS passing --logfile missing/run.log
  STDOUT engine/logfile_warning.stdout
  ${ENGINE_MISSING_FOLDER} ${ENGINE_WRITE_ERROR}
  STATUS 101)

# --fail-fast: nothing starts after the first failure, running cases get no result of their own
# and, with the cases never started, are counted as not run; the summary is still written.
add_e2e_test(engine.fail_fast_sequential PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --fail-fast --test-threads 1 --skip sleeps
  ENV ${E2E_UNSTABLE_ENV}
  STDOUT engine/fail_fast_sequential.stdout
  STATUS 101
  LABELS golden)
add_e2e_test(engine.fail_fast_abandons_running_cases PROGRAM fixture_mixed_outcomes
  ARGS -Z unstable-options --fail-fast --test-threads 2 --exact std_exception sleeps_1_1_s
  ENV ${E2E_UNSTABLE_ENV}
  STDOUT engine/fail_fast_parallel.stdout
  STATUS 101
  LABELS threads)

# --fail-fast on four threads: the cases running at the failure or the crash get no result of
# their own and are told as not run, in every format, as the cases never started are.
set(FAIL_FAST_ROWS "failure|f_fails_at_once|3|")
if(NOT WIN32)
  list(APPEND FAIL_FAST_ROWS "crash|b_crashes|3|error: test `b_crashes` crashed: ")
endif()
foreach(row IN LISTS FAIL_FAST_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 case)
  list(GET fields 2 not_run)
  list(GET fields 3 error)
  set(stderr "")
  if(error)
    set(stderr STDERR_CONTAINS "${error}")
  endif()
  set(contains_pretty "test zz_slow_1 ... ignored, not run: the run ended early\n"
    "test result: FAILED. 0 passed" " 1 failed" " 0 ignored" " 11 filtered out" " ${not_run} not run")
  set(contains_json
    "{ \"type\": \"test\", \"name\": \"zz_slow_1\", \"event\": \"ignored\", \"message\": \"not run: the run ended early\" }"
    "\"failed\": 1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 11, \"not_run\": ${not_run},")
  set(contains_junit "failures=\"1\" tests=\"4\" skipped=\"${not_run}\""
    "name=\"zz_slow_1\" time=\"0\"><skipped message=\"not run: the run ended early\"/>")
  foreach(format IN ITEMS pretty json junit)
    set(unstable "")
    if(format STREQUAL "pretty")
      set(unstable -Z unstable-options)
    endif()
    add_e2e_test(engine.fail_fast_beside_a_${label}.${format} PROGRAM fixture_beside_an_ending
      ARGS ${unstable} --fail-fast --test-threads 4
           --exact ${case} zz_slow_1 zz_slow_2 zz_slow_3 ${E2E_FORMAT_ARGS_${format}}
      ENV ${E2E_UNSTABLE_ENV}
      STDOUT_CONTAINS ${contains_${format}}
      ${E2E_FORMAT_CHECKS_${format}}
      ${stderr}
      STATUS 101
      LABELS threads)
  endforeach()
endforeach()

# When the system will not create another thread, a case runs on the runner's own thread: its
# failure report then names the case on thread 1. A default thread stack larger than the
# address space allowed makes every thread creation fail; sanitizers need far more address
# space than that, and Wine runs under the same limits, so neither runs this case.
if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  add_e2e_test(engine.cases_run_on_the_main_thread_without_threads PROGRAM fixture_mixed_outcomes
    ARGS --test-threads 2 --exact failing_after_output passing
    LIMITS AS=2147483648 STACK=4294967296
    STDOUT engine/no_threads.stdout
    STATUS 101
    LABELS golden threads)
endif()

# A bad setting is an internal failure of the main thread: a failure report on standard error.
add_e2e_test(engine.bad_thread_count_setting PROGRAM fixture_mixed_outcomes
  ARGS passing
  ENV TESTRUN_THREADS=four
  STDOUT EMPTY
  STDERR_CONTAINS "\nthread 'main' (1) panicked at runner/src/run/selection.cpp:"
                  ":\nTESTRUN_THREADS is `four`, should be a positive integer.\nnote: "
  STATUS 101)

# Benchmarks: listed with their own kind word; run once as tests unless asked for, measured
# under --bench (which reports the tests ignored).
add_e2e_test(engine.benchmark_listed PROGRAM fixture_with_benchmarks
  ARGS --list
  STDOUT engine/benchmark_list.stdout)
add_e2e_test(engine.benchmark_run_as_test PROGRAM fixture_with_benchmarks
  ARGS --test-threads 1
  STDOUT engine/benchmark_run_as_test.stdout)
# The measured figures vary, so only the fixed parts are compared (the harness cannot take a
# semicolon in an expected text, so the summary is checked in pieces).
add_e2e_test(engine.benchmark_measured PROGRAM fixture_with_benchmarks
  ARGS --bench --test-threads 1 --show-output
  STDOUT_CONTAINS "test adds_numbers ... ignored\ntest sums_a_vector ... ok\n"
                  "---- sums_a_vector stdout ----\nbench: " " ns/iter (+/- "
                  "\ntest result: ok. 0 passed" " 0 failed" " 1 ignored" " 1 measured"
                  " 0 filtered out")
add_e2e_test(engine.benchmarks_and_tests PROGRAM fixture_with_benchmarks
  ARGS --bench --test --test-threads 1
  STDOUT_CONTAINS "test adds_numbers ... ok\ntest sums_a_vector ... ok\n"
                  "\ntest result: ok. 1 passed" " 0 failed" " 0 ignored" " 1 measured")

# A case still running 60 seconds after its start is reported once, with several threads.
add_e2e_test(engine.sixty_second_warning PROGRAM fixture_sixty_one_seconds
  ARGS --test-threads 2
  STDOUT engine/sixty_second_warning.stdout
  TIMEOUT 120
  LABELS slow threads)

# Reports reach a reader promptly: a slow case's start is on the output, read through a pipe,
# while the case runs (the case waits until the reader has seen it). Pretty with one thread
# shows the start line; JSON shows the started event with several threads too.
foreach(row IN ITEMS
    "pretty_one_thread|test waits_to_be_seen ... |--test-threads;1"
    "json_one_thread|\"event\": \"started\", \"name\": \"waits_to_be_seen\"|--test-threads;1;-Zunstable-options;--format;json"
    "json_two_threads|\"event\": \"started\", \"name\": \"waits_to_be_seen\"|--test-threads;2;-Zunstable-options;--format;json")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 expected)
  list(SUBLIST fields 2 -1 arguments)
  add_test(NAME e2e.engine.slow_start_seen_while_it_runs.${label}
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_prompt_output.py"
            "--program=$<TARGET_FILE:fixture_waits_to_be_seen>" ${EMULATOR_ARGUMENTS}
            "--expect=${expected}" -- ${arguments})
  set_tests_properties(e2e.engine.slow_start_seen_while_it_runs.${label} PROPERTIES
    LABELS "e2e" TIMEOUT 180 ENVIRONMENT "${E2E_UNSTABLE_ENV}")
endforeach()
