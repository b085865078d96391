# What the processes the runner starts get and leave behind (fixture_child_environment).
#
# A case that has changed the process's environment and working folder when another case
# crashes changes nothing for the rest of the run: the program started again gets the
# environment and folder the program started with. A case that starts this program itself (as
# an end-to-end test would), and a death check's statement that does, find none of the
# runner's own settings for its children. On two threads, after a crash and with every case in
# a process of its own.
set(CHILD_CASES a_changes_the_process b_crashes_meanwhile c_sees_the_start d_starts_the_program
                e_statement_starts_the_program inner_passes)
foreach(setting IN ITEMS after-crash always)
  add_e2e_test(child_environment.${setting}.started_as_the_program_started
    PROGRAM fixture_child_environment
    ARGS --test-threads 2 --exact ${CHILD_CASES}
    ENV TESTRUN_ISOLATION=${setting}
    STDOUT_CONTAINS "test b_crashes_meanwhile ... FAILED"
                    "test c_sees_the_start ... ok"
                    "test d_starts_the_program ... ok"
                    "test e_statement_starts_the_program ... ok"
                    "test result: FAILED. 5 passed\; 1 failed\;"
    STDERR_CONTAINS "error: test `b_crashes_meanwhile` crashed"
    STATUS 101
    LABELS crash threads)
endforeach()

# A death check whose statement leaves a process behind that keeps its standard error is done
# once the statement's own process has ended: it waited for the other one (POSIX: fork).
if(NOT WIN32)
  add_e2e_test(child_environment.statement_leaves_a_process PROGRAM fixture_child_environment
    ARGS --exact statement_leaves_a_process
    STDOUT_CONTAINS "test result: ok. 1 passed"
    LABELS crash)
endif()

# No process the runner starts outlives the run: a death check whose statement never ends is
# ended at its case's time limit, at an interrupt, when --fail-fast ends the run and when the
# program is killed (check_left_processes.py; six runs at once, about 5 s). It reads /proc.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME e2e.child_environment.left_processes
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/../check_left_processes.py"
            "--program=$<TARGET_FILE:fixture_child_environment>")
  set_tests_properties(e2e.child_environment.left_processes PROPERTIES
    LABELS "e2e;crash" TIMEOUT 120)
endif()
