# The C library calls the runner replaces (runner/src/replaced_calls/), POSIX only: a program
# that defines some of them itself links and keeps its own, and a program built with
# AddressSanitizer against a runner built without it keeps the sanitizer's report, named for
# its case.
if(WIN32)
  return()
endif()

# Its own close and dup2, dynamically linked and, where the C library's archive is there (not
# under the sanitizers, whose runtimes are shared), statically.
set(OWN_DEFINITION_PROGRAMS e2e_own_close_and_dup2)
add_executable(e2e_own_close_and_dup2 own_definitions/own_close_and_dup2.cpp)
target_link_libraries(e2e_own_close_and_dup2 PRIVATE testrun_main)
if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize=")
  add_executable(e2e_own_close_and_dup2_static own_definitions/own_close_and_dup2.cpp)
  target_link_libraries(e2e_own_close_and_dup2_static PRIVATE testrun_main)
  target_link_options(e2e_own_close_and_dup2_static PRIVATE -static)
  list(APPEND OWN_DEFINITION_PROGRAMS e2e_own_close_and_dup2_static)
endif()
foreach(program IN LISTS OWN_DEFINITION_PROGRAMS)
  string(REPLACE "e2e_own_close_and_dup2" "own_definitions" name "${program}")
  add_e2e_test(replaced_calls.${name}.reach_their_cases PROGRAM ${program}
    ARGS --show-output --test-threads 1 --exact its_close_runs its_dup2_runs
         prints_through_the_capture
    STDOUT_CONTAINS "test its_close_runs ... ok\n" "test its_dup2_runs ... ok\n"
                    "---- prints_through_the_capture stdout ----\nprinted with C's stdio\n"
                    "test result: ok. 3 passed"
    STDERR EMPTY)
  # The runner's _exit still watches: the case that calls it fails, the run goes on. (A
  # sanitizer's runtime keeps the C library's, which ends the run where it stands.)
  if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize=")
    add_e2e_test(replaced_calls.${name}.exit_still_watched PROGRAM ${program}
      ARGS --test-threads 1 --exact ends_with_underscore_exit its_close_runs
      STDOUT_CONTAINS "test result: FAILED. 1 passed"
      STDERR_CONTAINS
        "error: test `ends_with_underscore_exit` ended the process (exit status 3) before the run"
      STATUS 101)
  endif()
endforeach()

# The sanitized programs: the runner built alone as a package is (Release, no sanitizer) and
# installed, the programs built against it with clang++ (the sanitizer's runtime linked into the
# program) and g++ (a shared runtime). A setup test builds them; a second run rebuilds nothing.
find_program(E2E_CLANG clang++)
if(NOT E2E_CLANG)
  return()
endif()
set(SANITIZED_WORK "${CMAKE_CURRENT_BINARY_DIR}/sanitized")
add_test(NAME e2e.replaced_calls.sanitized.build
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/build_sanitized_programs.py"
          "--repository=${PROJECT_SOURCE_DIR}" "--work=${SANITIZED_WORK}")
set_tests_properties(e2e.replaced_calls.sanitized.build PROPERTIES
  FIXTURES_SETUP sanitized_programs LABELS "e2e;sanitized" TIMEOUT 900)
foreach(compiler IN ITEMS clang gcc)
  add_executable(e2e_sanitized_${compiler} IMPORTED)
  set_target_properties(e2e_sanitized_${compiler} PROPERTIES
    IMPORTED_LOCATION "${SANITIZED_WORK}/${compiler}/heap_overflow_cases")
  # The report on standard error, the case's own failure line after it, the run gone on.
  add_e2e_test(replaced_calls.sanitized.${compiler}.report_names_the_case
    PROGRAM e2e_sanitized_${compiler}
    ARGS --test-threads 1 --exact a_passes overflows_the_heap z_passes
    STDERR_CONTAINS "ERROR: AddressSanitizer: heap-buffer-overflow on address"
                    "error: test `overflows_the_heap` crashed: stopped by a sanitizer's report\n"
    STDOUT_CONTAINS "test overflows_the_heap ... FAILED\n"
                    "test result: FAILED. 2 passed"
    STATUS 101
    LABELS sanitized)
  # The sanitizer starts the threads itself, so it knows the thread of the error and who
  # started it.
  add_e2e_test(replaced_calls.sanitized.${compiler}.thread_known
    PROGRAM e2e_sanitized_${compiler}
    ARGS --nocapture --exact overflows_on_its_thread
    STDERR_CONTAINS "READ of size 4 at" " thread T2\n" "Thread T2 created by T1 here:"
                    "error: test `overflows_on_its_thread` crashed: stopped by a sanitizer's"
    STATUS 101
    LABELS sanitized)
  set_tests_properties(e2e.replaced_calls.sanitized.${compiler}.report_names_the_case
                       e2e.replaced_calls.sanitized.${compiler}.thread_known
    PROPERTIES FIXTURES_REQUIRED sanitized_programs)
endforeach()
