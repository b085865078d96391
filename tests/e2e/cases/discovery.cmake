# Test programs whose cases testrun_discover_tests added to CTest, checked against their own
# listings (check_discovery.py): the dashboard's five cases; the example, with an ignored case,
# one expected to fail and reports that name its sources relative to the workspace; and names
# that are not identifiers, which must reach CTest and come back to the program exactly. Each
# check runs ctest in the program's own build folder.
function(add_discovery_check program)
  add_test(NAME e2e.discovery.${program}
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../check_discovery.py"
            "--program=$<TARGET_FILE:${program}>" ${EMULATOR_ARGUMENTS}
            "--test-dir=$<TARGET_PROPERTY:${program},BINARY_DIR>" ${ARGN})
  set_tests_properties(e2e.discovery.${program} PROPERTIES LABELS "e2e;discovery")
endfunction()

add_discovery_check(dashboard_projection_tests)
add_discovery_check(testrun_example "--source-root=${PROJECT_SOURCE_DIR}")
add_discovery_check(fixture_odd_names --prefix=odd_names.)
