# The status line of a run of a few seconds on a pseudo-terminal, and its absence in a pipe or
# when turned off (check_status_line.py; four runs at once, about 3.5 s). Pseudo-terminals are
# POSIX's; the Windows build under an emulator has no console to draw on.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME e2e.status_line
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_status_line.py"
            "--program=$<TARGET_FILE:fixture_slow_case>")
  set_tests_properties(e2e.status_line PROPERTIES LABELS "e2e;reports")
endif()
