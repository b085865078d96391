# The second example program (examples/src/shelf_tests.cpp and count_tests.cpp): cases named
# by the namespaces they stand in, fixtures (one whose set-up fails), cases per row with and
# without labels and per type, failed expectations among what a case printed with the context
# in scope, and a skip at run time; in each report format, and at the positions of the source.
add_e2e_test(writing_cases.stock_list PROGRAM testrun_stock_example
  ARGS --list STDOUT writing_cases/stock_list.stdout)
add_e2e_test(writing_cases.stock_json_list PROGRAM testrun_stock_example
  ARGS -Z unstable-options --list --format json
  ENV TESTRUN_UNSTABLE=1
  CHECKS json
  STDOUT writing_cases/stock_list.json)

# One thread, so that the reports come in the order of the names and the first one carries
# the hint. The failure reports name the checks as g++ places them.
add_e2e_test(writing_cases.stock_run_pretty PROGRAM testrun_stock_example
  ARGS --test-threads 1
  STATUS 101
  STDOUT writing_cases/stock_run.stdout
  LABELS golden)
add_e2e_test(writing_cases.stock_run_terse PROGRAM testrun_stock_example
  ARGS --test-threads 1 -q
  STATUS 101
  STDOUT writing_cases/stock_run_terse.stdout
  LABELS golden)
add_e2e_test(writing_cases.stock_run_json PROGRAM testrun_stock_example
  ARGS --test-threads 1 -Z unstable-options --format json
  ENV TESTRUN_UNSTABLE=1
  STATUS 101
  CHECKS json
  STDOUT writing_cases/stock_run.json
  LABELS golden)
add_e2e_test(writing_cases.stock_run_junit PROGRAM testrun_stock_example
  ARGS --test-threads 1 -Z unstable-options --format junit
  ENV TESTRUN_UNSTABLE=1
  STATUS 101
  CHECKS junit
  STDOUT writing_cases/stock_run.junit.xml
  LABELS golden)
# The skip's reason in the log file, as the pretty report shows it.
add_e2e_test(writing_cases.stock_log PROGRAM testrun_stock_example
  ARGS --test-threads 1 --logfile run.log reads_the_supplier_feed reads_counts
  FILES run.log=writing_cases/stock_run.log
  STDOUT_CONTAINS "test stock::reads_the_supplier_feed ... ignored, no supplier feed here")

add_test(NAME e2e.writing_cases.stock_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:testrun_stock_example>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}")
add_test(NAME e2e.writing_cases.stock_failure_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:testrun_stock_example>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}" --failure-reports)
set_tests_properties(e2e.writing_cases.stock_positions PROPERTIES LABELS "e2e")
set_tests_properties(e2e.writing_cases.stock_failure_positions PROPERTIES LABELS "e2e;golden")

# Every case of the program is a CTest test of its full name, rows and types included, which
# runs that case alone; the case that skips itself passes as a test.
add_discovery_check(testrun_stock_example "--source-root=${PROJECT_SOURCE_DIR}")
