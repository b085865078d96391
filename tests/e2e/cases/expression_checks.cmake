# Checks of an expression as written (fixture_expression_checks): a failed expectation and a
# failed assertion of a comparison show the expression, then both values, then the context; in
# every format, and at the positions of the source. One thread, so that the reports come in
# the order of the names.
foreach(format IN LISTS E2E_FORMATS)
  add_e2e_test(expression_checks.${format} PROGRAM fixture_expression_checks
    ARGS --test-threads 1 ${E2E_FORMAT_ARGS_${format}}
    ENV TESTRUN_UNSTABLE=1
    ${E2E_FORMAT_CHECKS_${format}}
    STATUS 101
    STDOUT expression_checks/run.${format}.stdout
    LABELS golden)
endforeach()

add_test(NAME e2e.expression_checks.failure_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:fixture_expression_checks>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}" --failure-reports)
set_tests_properties(e2e.expression_checks.failure_positions PROPERTIES LABELS "e2e;golden")
