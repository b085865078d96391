# The JUnit document of a run of every outcome as the readers of CI servers and report tools
# count it (check_junit_readers.py): junitparser, junit2json, xunit-viewer, test-results-parser
# and junit-to-ctrf read it printed and as XML_OUTPUT_FILE writes it, junit-report-merger merges
# the files of three shards; scripts/setup.sh installs them (label readers).
find_program(E2E_NODE node)
if(NOT E2E_NODE)
  set(E2E_NODE node)
endif()
add_test(NAME e2e.junit_readers
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_junit_readers.py"
          "--program=$<TARGET_FILE:fixture_every_junit_outcome>"
          "--readers=${PROJECT_SOURCE_DIR}/build/junit-readers" "--node=${E2E_NODE}"
          ${EMULATOR_ARGUMENTS})
set_tests_properties(e2e.junit_readers PROPERTIES LABELS "e2e;reports;readers" TIMEOUT 600)
