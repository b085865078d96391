# What an engine that runs one program on many machines sets and reads: the shard settings,
# the JUnit file beside the console report, the marker files and the engine's name filter.

# Errors about a missing folder: the system's words differ between Windows versions (and Wine),
# so there only the fixed parts and ERROR_PATH_NOT_FOUND are compared.
if(WIN32)
  set(FLEET_MISSING_FOLDER STDERR_CONTAINS "error: io error when listing tests: "
                                           " (os error 3)\n")
else()
  set(FLEET_MISSING_FOLDER STDERR engine/missing_folder.stderr)
endif()

# --- Shard settings that cannot be honoured end the program before anything runs ---

# label | settings, separated by commas | the error line
set(FLEET_BAD_SHARD_ROWS
  "total_not_a_number|TEST_TOTAL_SHARDS=three,TEST_SHARD_INDEX=0|error: TEST_TOTAL_SHARDS is `three`, should be a positive integer\n"
  "total_zero|TEST_TOTAL_SHARDS=0,TEST_SHARD_INDEX=0|error: TEST_TOTAL_SHARDS is `0`, should be a positive integer\n"
  "total_negative|TEST_TOTAL_SHARDS=-2,TEST_SHARD_INDEX=0|error: TEST_TOTAL_SHARDS is `-2`, should be a positive integer\n"
  "total_too_large|TEST_TOTAL_SHARDS=18446744073709551616,TEST_SHARD_INDEX=0|error: TEST_TOTAL_SHARDS is `18446744073709551616`, should be a positive integer\n"
  "index_not_a_number|TEST_TOTAL_SHARDS=3,TEST_SHARD_INDEX=first|error: TEST_SHARD_INDEX is `first`, should be a number below TEST_TOTAL_SHARDS (3)\n"
  "index_equals_total|TEST_TOTAL_SHARDS=3,TEST_SHARD_INDEX=3|error: TEST_SHARD_INDEX is `3`, should be a number below TEST_TOTAL_SHARDS (3)\n"
  "index_above_total|TEST_TOTAL_SHARDS=3,TEST_SHARD_INDEX=7|error: TEST_SHARD_INDEX is `7`, should be a number below TEST_TOTAL_SHARDS (3)\n"
  "only_total|TEST_TOTAL_SHARDS=3|error: TEST_TOTAL_SHARDS is `3`, but TEST_SHARD_INDEX is not set\n"
  "only_index|TEST_SHARD_INDEX=0|error: TEST_SHARD_INDEX is `0`, but TEST_TOTAL_SHARDS is not set\n")
foreach(row IN LISTS FLEET_BAD_SHARD_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 settings)
  list(GET fields 2 message)
  string(REPLACE "," ";" settings "${settings}")
  add_e2e_test(fleet.bad_shard_${label} PROGRAM fixture_mixed_outcomes
    ARGS --test-threads 1 passing
    ENV ${settings} TEST_PREMATURE_EXIT_FILE=premature
    STDOUT EMPTY
    STDERR_CONTAINS "${message}"
    ABSENT premature
    STATUS 101
    LABELS fleet)
endforeach()

# A listing is sharded too: of the 15 cases in name order, shard 1 of 4 lists the 2nd, 6th,
# 10th and 14th.
add_e2e_test(fleet.shard_listing PROGRAM fixture_mixed_outcomes
  ARGS --list
  ENV TEST_TOTAL_SHARDS=4 TEST_SHARD_INDEX=1
  STDOUT_CONTAINS "ignored_plain: test\nreturns_status_3: test\nshould_panic_non_string: test\nstd_exception: test\n\n4 tests, 0 benchmarks\n"
  LABELS fleet)

# Cases are dealt out after the filters: --ignored keeps 2 of 15, so the last of 7 shards has
# nothing to run, which passes; every case it did not run counts as filtered out.
add_e2e_test(fleet.empty_shard_passes PROGRAM fixture_mixed_outcomes
  ARGS --ignored
  ENV TEST_TOTAL_SHARDS=7 TEST_SHARD_INDEX=6 TEST_SHARD_STATUS_FILE=status
  STDOUT_CONTAINS "\nrunning 0 tests\n" "ok. 0 passed" " 15 filtered out"
  FILES status=EMPTY
  STATUS 0
  LABELS fleet)

# The status file says that sharding is honoured, so it is left alone without a shard.
add_e2e_test(fleet.status_file_without_shard PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 passing
  ENV TEST_SHARD_STATUS_FILE=status
  STDOUT_CONTAINS "\nrunning 2 tests\n"
  ABSENT status
  LABELS fleet)
add_e2e_test(fleet.status_file_in_missing_folder PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 passing
  ENV TEST_TOTAL_SHARDS=2 TEST_SHARD_INDEX=0 TEST_SHARD_STATUS_FILE=missing/status
  STDOUT EMPTY
  ${FLEET_MISSING_FOLDER}
  STATUS 101
  LABELS fleet)

# --- The JUnit file: the same document as --format junit prints, whatever the console shows ---

add_e2e_test(fleet.junit_file_beside_pretty_report PROGRAM report_texts_fixture
  ARGS --test-threads 1 --show-output
  ENV XML_OUTPUT_FILE=texts.xml
  STDOUT_CONTAINS "\ntest result: FAILED. "
  FILES texts.xml=machine_reports/texts.junit.xml
  STATUS 101
  LABELS fleet reports golden)
if(TARGET dashboard_projection_tests)
  add_e2e_test(fleet.junit_file_beside_json_lines PROGRAM dashboard_projection_tests
    ARGS -Z unstable-options --format json --test-threads 1
    ENV TESTRUN_UNSTABLE=1 XML_OUTPUT_FILE=test.xml
    CHECKS json
    FILES test.xml=machine_reports/dashboard.junit.xml
    LABELS fleet reports)
endif()
add_e2e_test(fleet.junit_file_in_missing_folder PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 passing
  ENV XML_OUTPUT_FILE=missing/test.xml
  STDOUT EMPTY
  ${FLEET_MISSING_FOLDER}
  STATUS 101
  LABELS fleet)

# --- The premature-exit file: left behind only when a case ends the process ---

# Sanitizers keep the C library's _Exit, which the fixture's case calls.
if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize=")
  # A case ends the process: the run goes on to its end elsewhere, so the file is gone and the
  # JUnit document is in place, as after a failure. In one process the run ends there: the file
  # stays, and the reports are completed.
  add_e2e_test(fleet.premature_exit_file_after_exit_in_a_case PROGRAM fixture_fleet_probe
    ARGS --test-threads 1 --exact exits_the_process passing
    ENV TEST_PREMATURE_EXIT_FILE=premature XML_OUTPUT_FILE=test.xml
    STDOUT_CONTAINS "test result: FAILED. 1 passed\; 1 failed\;"
    ABSENT premature
    FILES test.xml=fleet/exit_in_a_case.xml
    STATUS 101
    LABELS fleet)
  add_e2e_test(fleet.premature_exit_file_after_exit_in_one_process PROGRAM fixture_fleet_probe
    ARGS --test-threads 1 --exact exits_the_process passing
    ENV TEST_PREMATURE_EXIT_FILE=premature TESTRUN_ISOLATION=none
    STDOUT_CONTAINS "test result: FAILED. 0 passed\; 1 failed\;" "1 not run"
    FILES premature=EMPTY
    STATUS 101
    LABELS fleet)
endif()
# Files named by relative paths are put in place, or removed, where they were named, also after
# a case changed the working folder.
add_e2e_test(fleet.files_in_place_after_a_case_changed_the_working_folder
  PROGRAM fixture_fleet_probe
  ARGS --test-threads 1 --exact changes_the_working_folder passing
  ENV TEST_PREMATURE_EXIT_FILE=premature XML_OUTPUT_FILE=test.xml
  STDOUT_CONTAINS "test result: ok. 2 passed"
  ABSENT premature
  FILES test.xml=fleet/after_a_change_of_folder.xml
  LABELS fleet)
add_e2e_test(fleet.no_premature_exit_file_after_a_passing_run PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 passing
  ENV TEST_PREMATURE_EXIT_FILE=premature
  STDOUT_CONTAINS "ok. 2 passed"
  ABSENT premature
  LABELS fleet)
add_e2e_test(fleet.no_premature_exit_file_after_a_failing_run PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --exact failing_after_output
  ENV TEST_PREMATURE_EXIT_FILE=premature
  STDOUT_CONTAINS "FAILED. 0 passed" " 1 failed"
  ABSENT premature
  STATUS 101
  LABELS fleet)

# --- The engine's filter stands in for a command-line filter ---

add_e2e_test(fleet.engine_filter PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1
  ENV TESTBRIDGE_TEST_ONLY=passing
  STDOUT_CONTAINS "\nrunning 2 tests\n" "ok. 2 passed" " 13 filtered out"
  LABELS fleet)
add_e2e_test(fleet.command_line_filter_wins_over_engine_filter PROGRAM fixture_mixed_outcomes
  ARGS --test-threads 1 --exact passing
  ENV TESTBRIDGE_TEST_ONLY=ignored
  STDOUT_CONTAINS "\nrunning 1 test\ntest passing ... ok\n"
  LABELS fleet)
add_e2e_test(fleet.engine_filter_in_a_listing PROGRAM fixture_mixed_outcomes
  ARGS --list
  ENV TESTBRIDGE_TEST_ONLY=ignored
  STDOUT_CONTAINS "ignored_plain: test\nignored_with_reason: test\n\n2 tests, 0 benchmarks\n"
  LABELS fleet)

# --- Whole fleets: every shard count from 1 to 7, all shards of a run at once ---

set(fleet_driver "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../fleet.py")
set(fleet_emulator)
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
  list(APPEND fleet_emulator "--emulator=${word}")
endforeach()
# Under Wine each process takes long to start: one thread count, the seeded order and no
# listings there.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(APPEND fleet_emulator --quick)
endif()
# label | program | program arguments, separated by commas
set(FLEET_SHARD_ROWS
  "all_cases|fixture_eighty_eight_passing|"
  "filter|fixture_eighty_eight_passing|case_1"
  "ignored|fixture_mixed_outcomes|--ignored"
  "failures_and_ignored|fixture_mixed_outcomes|--skip,sleeps")
foreach(row IN LISTS FLEET_SHARD_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 program)
  list(GET fields 2 arguments)
  string(REPLACE "," ";" arguments "${arguments}")
  add_test(NAME e2e.fleet.shards_${label}
    COMMAND ${fleet_driver} shards "--program=$<TARGET_FILE:${program}>" ${fleet_emulator}
            -- ${arguments})
  set_tests_properties(e2e.fleet.shards_${label} PROPERTIES LABELS "e2e;fleet")
endforeach()

add_test(NAME e2e.fleet.temp_dir
  COMMAND ${fleet_driver} temp-dir "--program=$<TARGET_FILE:fixture_fleet_probe>"
          ${fleet_emulator})
set_tests_properties(e2e.fleet.temp_dir PROPERTIES LABELS "e2e;fleet")
