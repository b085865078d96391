# Checks of numbers and of thrown messages (fixture_number_checks): a failed throws-with
# expectation says what was thrown, a failed approximate comparison shows the approximate value
# as written; in the pretty and JSON formats, and at the positions of the source. One thread,
# so that the reports come in the order of the names.
foreach(format IN ITEMS pretty json)
  add_e2e_test(number_checks.${format} PROGRAM fixture_number_checks
    ARGS --test-threads 1 ${E2E_FORMAT_ARGS_${format}}
    ENV TESTRUN_UNSTABLE=1
    ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    STDOUT number_checks/run.${format}.stdout
    LABELS golden)
endforeach()

add_test(NAME e2e.number_checks.failure_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:fixture_number_checks>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}" --failure-reports)
set_tests_properties(e2e.number_checks.failure_positions PROPERTIES LABELS "e2e;golden")
