# Test programs whose cases register themselves with TESTRUN_CASE and TESTRUN_BENCH: the example
# of examples/ (two source files, every attribute, a benchmark and one case that fails on
# purpose), and a program with two cases of one name.

# The cases of both files in one listing, sorted by name, at the positions of their names.
add_e2e_test(authoring.example_list PROGRAM testrun_example
  ARGS --list STDOUT authoring/example_list.stdout)
add_e2e_test(authoring.example_json_list PROGRAM testrun_example
  ARGS -Z unstable-options --list --format json
  ENV TESTRUN_UNSTABLE=1
  CHECKS json
  STDOUT authoring/example_list.json)
# The failure report names the failed check as g++ places it.
add_e2e_test(authoring.example_run PROGRAM testrun_example
  ARGS --test-threads 1
  STATUS 101
  STDOUT authoring/example_run.stdout
  LABELS golden)

add_test(NAME e2e.authoring.example_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:testrun_example>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}")
add_test(NAME e2e.authoring.example_failure_positions
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_positions.py"
          "--program=$<TARGET_FILE:testrun_example>" ${EMULATOR_ARGUMENTS}
          "--source-root=${PROJECT_SOURCE_DIR}" --failure-reports)
set_tests_properties(e2e.authoring.example_positions PROPERTIES LABELS "e2e")
set_tests_properties(e2e.authoring.example_failure_positions PROPERTIES LABELS "e2e;golden")

# Two cases named alike in two source files: one error line naming both, before anything is
# run or listed. The two positions come in the order the files' registrations ran when the
# program started, which is the order of linking on Linux and the reverse on Windows.
foreach(mode IN ITEMS run list)
  if(mode STREQUAL "list")
    set(mode_arguments --list)
  else()
    set(mode_arguments "")
  endif()
  add_e2e_test(authoring.duplicate_names_${mode} PROGRAM fixture_duplicate_names
    ARGS ${mode_arguments}
    STATUS 101
    STDOUT EMPTY
    STDERR_CONTAINS "error: two test cases are named `totals_match`: at "
                    " and at "
                    "tests/fixtures/duplicate_names_a.cpp:14:14"
                    "tests/fixtures/duplicate_names_b.cpp:12:14")
endforeach()

# The user guide shows every file of the example as it is.
add_test(NAME e2e.authoring.guide_shows_the_example
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_guide_example.py"
          "${PROJECT_SOURCE_DIR}/docs/user-guide.md" "${PROJECT_SOURCE_DIR}/examples"
          "${PROJECT_SOURCE_DIR}")
set_tests_properties(e2e.authoring.guide_shows_the_example PROPERTIES LABELS "docs")
