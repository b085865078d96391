find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The report formats and what each needs: its arguments (json and junit also the unstable
# switch, with E2E_UNSTABLE_ENV in the environment) and the checks that read it back.
set(E2E_UNSTABLE_ENV TESTRUN_UNSTABLE=1)
set(E2E_FORMATS pretty terse json junit)
set(E2E_FORMAT_ARGS_pretty "")
set(E2E_FORMAT_ARGS_terse --format terse)
set(E2E_FORMAT_ARGS_json -Z unstable-options --format json)
set(E2E_FORMAT_ARGS_junit -Z unstable-options --format junit)
set(E2E_FORMAT_CHECKS_json CHECKS json)
set(E2E_FORMAT_CHECKS_junit CHECKS junit)

# add_e2e_test(<name> PROGRAM <target>
#              [ARGS <arg>...]            arguments, "--" and words starting with "-" included;
#                                         write <empty> for an empty argument
#              [ENV <NAME=value>...]      settings added to a clean copy of the environment
#              [STATUS <n>]               expected exit status (default 0)
#              [STDOUT <golden file>]     expected standard output, relative to golden/;
#                                         EMPTY for none at all
#              [STDERR <golden file>]     expected standard error, likewise
#              [STDOUT_CONTAINS <text>...] [STDERR_CONTAINS <text>...]
#              [STDOUT_TARGET pipe|full|closed]   where standard output goes (default pipe)
#              [CHECKS <name>...]         extra checks of the output: json, junit, capture
#                                         (capture: every block of the successes section
#                                         holds "{name}: {i}" lines, i counting from 0)
#              [CAPTURED_BYTES <n>]       JSON output: the results' captured output and the
#                                         stray output hold n bytes together
#              [LIMITS <name>=<bytes>...] resource limits of the program (POSIX: AS, STACK)
#              [FILES <path>=<golden>...] files the program writes, relative to the fresh
#                                         temporary folder it then runs in, compared with
#                                         golden files (EMPTY: the file is empty)
#              [ABSENT <path>...]         files that must not exist after the program ends,
#                                         relative to that folder
#              [INTERRUPT <signal>]       sends the signal (SIGTERM, SIGINT, SIGHUP) once the
#                                         program has created "interrupt-me" in the fresh
#                                         temporary folder it then runs in (POSIX only)
#              [TIMEOUT <seconds>] [LABELS <label>...])
# Elapsed times are masked before comparing. With E2E_UPDATE=1 in the environment the golden
# files are written instead of compared.
function(add_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 E2E ""
    "PROGRAM;STATUS;STDOUT;STDERR;STDOUT_TARGET;TIMEOUT;CAPTURED_BYTES;INTERRUPT"
    "ARGS;ENV;STDOUT_CONTAINS;STDERR_CONTAINS;CHECKS;FILES;ABSENT;LIMITS;LABELS")
  set(command "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_case.py"
    "--program=$<TARGET_FILE:${E2E_PROGRAM}>"
    "--golden-dir=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/golden")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      list(APPEND command "--emulator=${word}")
    endforeach()
  endif()
  foreach(setting IN LISTS E2E_ENV)
    list(APPEND command "--env=${setting}")
  endforeach()
  if(DEFINED E2E_STATUS)
    list(APPEND command "--status=${E2E_STATUS}")
  endif()
  if(E2E_STDOUT)
    list(APPEND command "--stdout=${E2E_STDOUT}")
  endif()
  if(E2E_STDERR)
    list(APPEND command "--stderr=${E2E_STDERR}")
  endif()
  foreach(text IN LISTS E2E_STDOUT_CONTAINS)
    list(APPEND command "--stdout-contains=${text}")
  endforeach()
  foreach(text IN LISTS E2E_STDERR_CONTAINS)
    list(APPEND command "--stderr-contains=${text}")
  endforeach()
  if(E2E_STDOUT_TARGET)
    list(APPEND command "--stdout-target=${E2E_STDOUT_TARGET}")
  endif()
  foreach(check IN LISTS E2E_CHECKS)
    list(APPEND command "--check=${check}")
  endforeach()
  if(DEFINED E2E_CAPTURED_BYTES)
    list(APPEND command "--captured-bytes=${E2E_CAPTURED_BYTES}")
  endif()
  foreach(limit IN LISTS E2E_LIMITS)
    list(APPEND command "--limit=${limit}")
  endforeach()
  foreach(file IN LISTS E2E_FILES)
    list(APPEND command "--file=${file}")
  endforeach()
  if(E2E_INTERRUPT)
    list(APPEND command "--interrupt=${E2E_INTERRUPT}")
  endif()
  foreach(file IN LISTS E2E_ABSENT)
    list(APPEND command "--absent=${file}")
  endforeach()
  # A Windows build records source paths with backslashes; the golden files hold the forward
  # slashes of other builds.
  if(WIN32)
    list(APPEND command "--windows-paths")
  endif()
  # The program's arguments come last, after "--", so that the harness takes each as it stands.
  list(APPEND command "--" ${E2E_ARGS})
  add_test(NAME "e2e.${name}" COMMAND ${command})
  set_tests_properties("e2e.${name}" PROPERTIES LABELS "e2e;${E2E_LABELS}")
  if(E2E_TIMEOUT)
    set_tests_properties("e2e.${name}" PROPERTIES TIMEOUT "${E2E_TIMEOUT}")
  endif()
endfunction()
