# The engine's file settings pointed at FIFOs nobody reads, devices and folders
# (check_marker_paths.py): refused at once, never waited on, never removed. POSIX only: FIFOs
# and device nodes are made with the POSIX calls.
if(NOT WIN32)
  add_test(NAME e2e.marker_paths
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_marker_paths.py"
            "--program=$<TARGET_FILE:fixture_mixed_outcomes>")
  set_tests_properties(e2e.marker_paths PROPERTIES LABELS "e2e;fleet")
endif()
