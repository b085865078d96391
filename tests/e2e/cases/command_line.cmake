# The command line seen from outside: help on standard output with status 0, refusals as one
# "error: " line on standard error with status 101, bad settings as an internal failure.

set(COMMAND_LINE_PROGRAM command_line_probe)

# The help names the program as it received its first argument. A native run starts the
# program with the first argument "command_line_probe", so the whole help can be compared
# with the golden text; under an emulator only its fixed parts are checked.
function(add_command_line_help_test name)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_e2e_test(${name} PROGRAM ${COMMAND_LINE_PROGRAM} ARGS ${ARGN}
      STDOUT_CONTAINS "[OPTIONS] [FILTERS...]\n\nOptions:\n"
                      "    -h, --help          Display this message\n"
                      "\n\nThe FILTER string is tested against the name of all tests"
      STDERR EMPTY
      STATUS 0)
    return()
  endif()
  set(command "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tests/e2e/run_case.py"
    "--program=$<TARGET_FILE:${COMMAND_LINE_PROGRAM}>"
    "--golden-dir=${PROJECT_SOURCE_DIR}/tests/e2e/golden"
    "--emulator=${Python3_EXECUTABLE}" "--emulator=-c"
    "--emulator=__import__('os').execv(__import__('sys').argv[1], ['command_line_probe'] + __import__('sys').argv[2:])"
    "--stdout=command_line/help.txt" "--stderr=EMPTY" "--status=0")
  foreach(argument IN LISTS ARGN)
    list(APPEND command "--arg=${argument}")
  endforeach()
  add_test(NAME "e2e.${name}" COMMAND ${command})
  set_tests_properties("e2e.${name}" PROPERTIES LABELS "e2e;options")
endfunction()

add_command_line_help_test(command_line.help --help)
add_command_line_help_test(command_line.help_after_bad_colour --color sometimes -h)
add_command_line_help_test(command_line.help_with_refused_format --format json --help)

# Refusals: nothing on standard output, one line on standard error.
function(add_command_line_refusal name golden)
  cmake_parse_arguments(PARSE_ARGV 2 REFUSAL "" "" "ARGS;ENV")
  add_e2e_test(${name} PROGRAM ${COMMAND_LINE_PROGRAM} ARGS ${REFUSAL_ARGS} ENV ${REFUSAL_ENV}
    STDOUT EMPTY
    STDERR command_line/${golden}
    STATUS 101
    LABELS options)
endfunction()

add_command_line_refusal(command_line.unknown_option unknown_option.stderr ARGS --frobnicate)
add_command_line_refusal(command_line.help_with_unknown_option unknown_option.stderr
  ARGS -h --frobnicate)
add_command_line_refusal(command_line.missing_value missing_value.stderr ARGS --test-threads)
add_command_line_refusal(command_line.flag_with_value flag_with_value.stderr ARGS --list=yes)
add_command_line_refusal(command_line.repeated_option repeated_option.stderr ARGS -q --quiet)
add_command_line_refusal(command_line.zero_threads zero_threads.stderr ARGS --test-threads 0)
add_command_line_refusal(command_line.json_without_unstable_options json_format.stderr
  ARGS --format json ENV ${E2E_UNSTABLE_ENV})
add_command_line_refusal(command_line.z_without_switch z_without_switch.stderr
  ARGS -Z unstable-options)
add_command_line_refusal(command_line.z_with_unknown_value z_unknown_value.stderr
  ARGS -Z unstable ENV ${E2E_UNSTABLE_ENV})

# An empty long name is no option's name, whatever follows its "=" and whether or not the
# unstable switch is set.
foreach(argument_name IN ITEMS unstable_options:--=unstable-options empty:--= pair:--=x=y)
  string(REPLACE ":" ";" argument_name "${argument_name}")
  list(GET argument_name 0 name)
  list(GET argument_name 1 argument)
  add_command_line_refusal(command_line.empty_long_name_${name} empty_long_name.stderr
    ARGS ${argument})
  add_command_line_refusal(command_line.empty_long_name_${name}_with_switch
    empty_long_name.stderr ARGS ${argument} ENV ${E2E_UNSTABLE_ENV})
endforeach()

# Bad settings stop the runner with a failure report of the main thread.
add_e2e_test(command_line.bad_shuffle_seed_setting PROGRAM ${COMMAND_LINE_PROGRAM}
  ARGS -Z unstable-options
  ENV ${E2E_UNSTABLE_ENV} TESTRUN_SHUFFLE_SEED=abc
  STDOUT EMPTY
  STDERR_CONTAINS "\nthread 'main' (1) panicked at "
                  "\nTESTRUN_SHUFFLE_SEED is `abc`, should be a number.\n"
  STATUS 101
  LABELS options)
add_e2e_test(command_line.bad_thread_count_setting PROGRAM ${COMMAND_LINE_PROGRAM}
  ENV TESTRUN_THREADS=0
  STDOUT EMPTY
  STDERR_CONTAINS "\nthread 'main' (1) panicked at "
                  "\nTESTRUN_THREADS is `0`, should be a positive integer.\n"
  STATUS 101
  LABELS options)

# Accepted command lines run what they select. Seed 1 reverses the two cases (computed
# independently in Python over CPython's SipHash-1-3 bytes hash).
add_e2e_test(command_line.seeded_run PROGRAM ${COMMAND_LINE_PROGRAM}
  ARGS -Zunstable-options --shuffle-seed 1 --test-threads 1
  ENV ${E2E_UNSTABLE_ENV}
  STDOUT command_line/seeded_run.stdout
  STDERR EMPTY
  STATUS 0
  LABELS options)
add_e2e_test(command_line.exact_filter_selects_nothing PROGRAM ${COMMAND_LINE_PROGRAM}
  ARGS --test-threads 1 alpha --exact
  STDOUT command_line/nothing_selected.stdout
  STDERR EMPTY
  STATUS 0
  LABELS options)
# After "--" every word is a filter, even one that looks like an option: "-x" selects nothing
# here instead of being refused as an unknown option.
add_e2e_test(command_line.words_after_double_dash_are_filters PROGRAM ${COMMAND_LINE_PROGRAM}
  ARGS --test-threads 1 -- -x
  STDOUT command_line/nothing_selected.stdout
  STDERR EMPTY
  STATUS 0
  LABELS options)
add_e2e_test(command_line.thread_count_setting_not_read_by_a_listing
  PROGRAM ${COMMAND_LINE_PROGRAM}
  ARGS --list
  ENV TESTRUN_THREADS=0
  STDOUT command_line/listing.stdout
  STDERR EMPTY
  STATUS 0
  LABELS options)

# The dashboard suite under seed 42 starts its five cases in the order computed independently
# in Python: rows 3, 5, 2, 4, 1 of the registry.
if(TARGET dashboard_projection_tests)
  add_e2e_test(command_line.dashboard_seeded_order PROGRAM dashboard_projection_tests
    ARGS -Z unstable-options --shuffle-seed 42 --test-threads 1
    ENV ${E2E_UNSTABLE_ENV}
    STDOUT command_line/dashboard_seeded_order.stdout
    STDERR EMPTY
    STATUS 0
    LABELS options)
endif()
