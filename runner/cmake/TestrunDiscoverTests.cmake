# testrun_discover_tests(<target>
#                        [EXTRA_ARGS <arg>...]
#                        [LIST_ARGS <arg>...]
#                        [TEST_PREFIX <text>] [TEST_SUFFIX <text>]
#                        [PROPERTIES <name> <value>...]
#                        [WORKING_DIRECTORY <dir>]
#                        [DISCOVERY_TIMEOUT <seconds>]
#                        [DISCOVERY_MODE POST_BUILD|PRE_TEST]
#                        [TEST_LIST <variable>]
#                        [XML_OUTPUT_DIR <dir>])
#
# Adds one CTest test per case of the test program <target>, named <prefix><case><suffix>. The
# cases are read from the program's own JSON listing; each test runs the program with
# "<extra args> --exact -- <case>", that is exactly that case. A case that the program ignores
# (testrun::ignore) is added disabled. A test whose name selects no case fails
# (TESTRUN_EMPTY_SELECTION=fail), one whose case skips itself is skipped (TESTRUN_SKIP_STATUS and
# SKIP_RETURN_CODE), and DEF_SOURCE_LINE says where the case stands ("<file>:<line>").
#
#   EXTRA_ARGS         arguments for every test's run, before "--exact" (e.g. --test-threads 1)
#   LIST_ARGS          arguments for the listing only: name filters, --skip, --exact, to add a
#                      part of the cases (call the function again for another part)
#   TEST_PREFIX, TEST_SUFFIX  text around each case's name in its test's name
#   PROPERTIES         test properties set on every test added, e.g. LABELS, TIMEOUT, WILL_FAIL
#   WORKING_DIRECTORY  where the listing and the tests run (default: the current binary folder)
#   DISCOVERY_TIMEOUT  seconds the listing may take (default 30)
#   DISCOVERY_MODE     POST_BUILD lists the cases each time the program is linked, and a failing
#                      listing fails the build; PRE_TEST lists them when ctest starts (again only
#                      when the program changed), and a failing listing stops ctest. The default
#                      is TESTRUN_DISCOVERY_MODE when set, else PRE_TEST when cross-compiling
#                      (the build machine may not run the program) and POST_BUILD otherwise.
#   TEST_LIST          the variable that holds the names of this call's tests, in CTest only
#                      (default <target>_TESTS)
#   XML_OUTPUT_DIR     each test also writes a JUnit XML file, <dir>/<test name>.xml, through
#                      XML_OUTPUT_FILE in its environment; a relative <dir> is taken from the
#                      working directory. Characters that a file name cannot hold are written
#                      %XX, as "%" itself is.
#
# The program runs through the target's CROSSCOMPILING_EMULATOR, if any, for the listing and
# for every test.
function(testrun_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_LIST;XML_OUTPUT_DIR"
    "EXTRA_ARGS;LIST_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "testrun_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "testrun_discover_tests: no target named ${target}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 30)
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST "${target}_TESTS")
  endif()
  if(arg_XML_OUTPUT_DIR)
    cmake_path(ABSOLUTE_PATH arg_XML_OUTPUT_DIR BASE_DIRECTORY "${arg_WORKING_DIRECTORY}" NORMALIZE)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(TESTRUN_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE "${TESTRUN_DISCOVERY_MODE}")
    elseif(CMAKE_CROSSCOMPILING)
      set(arg_DISCOVERY_MODE PRE_TEST)
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR
      "testrun_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, not ${arg_DISCOVERY_MODE}")
  endif()
  list(LENGTH arg_PROPERTIES property_words)
  math(EXPR odd "${property_words} % 2")
  if(odd)
    message(FATAL_ERROR "testrun_discover_tests: PROPERTIES takes pairs of a name and a value")
  endif()
  get_target_property(emulator "${target}" CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()

  # The files of this call: several calls on one target each have their own.
  get_property(calls TARGET "${target}" PROPERTY TESTRUN_DISCOVERY_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET "${target}" PROPERTY TESTRUN_DISCOVERY_CALLS "${calls}")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_testrun_${calls}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(config_suffix "-$<CONFIG>")
    set(ctest_config_suffix "-\${CTEST_CONFIGURATION_TYPE}")
  else()
    set(config_suffix "")
    set(ctest_config_suffix "")
  endif()
  set(arguments_file "${base}_arguments.cmake")
  set(discovery_file "${base}_discovery${config_suffix}.cmake")
  set(tests_file "${base}_tests${config_suffix}.cmake")
  set(include_file "${base}_include.cmake")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TestrunAddTests.cmake")

  # The call's arguments, rewritten only when they change, since the program's link depends on
  # them (a change must discover the cases again).
  set(arguments "")
  _testrun_append_setting(arguments target "${target}")
  _testrun_append_setting(arguments emulator "${emulator}")
  _testrun_append_setting(arguments extra_args "${arg_EXTRA_ARGS}")
  _testrun_append_setting(arguments list_args "${arg_LIST_ARGS}")
  _testrun_append_setting(arguments prefix "${arg_TEST_PREFIX}")
  _testrun_append_setting(arguments suffix "${arg_TEST_SUFFIX}")
  _testrun_append_setting(arguments properties "${arg_PROPERTIES}")
  _testrun_append_setting(arguments working_directory "${arg_WORKING_DIRECTORY}")
  _testrun_append_setting(arguments timeout "${arg_DISCOVERY_TIMEOUT}")
  _testrun_append_setting(arguments test_list "${arg_TEST_LIST}")
  _testrun_append_setting(arguments xml_output_dir "${arg_XML_OUTPUT_DIR}")
  _testrun_append_setting(arguments top_source_dir "${CMAKE_SOURCE_DIR}")
  file(WRITE "${arguments_file}.new" "${arguments}")
  configure_file("${arguments_file}.new" "${arguments_file}" COPYONLY)
  file(REMOVE "${arguments_file}.new")

  # What depends on the configuration: the program's path and the file of tests to write; and
  # the folder that relative source paths start from, testrun_relative_source_paths's root,
  # which may be set after this call (when none is set, the top-level source folder).
  file(GENERATE OUTPUT "${discovery_file}" CONTENT
"set(_testrun_program [==[$<TARGET_FILE:${target}>]==])
set(_testrun_source_root [==[$<TARGET_PROPERTY:${target},TESTRUN_SOURCE_ROOT>]==])
set(_testrun_tests_file [==[${tests_file}]==])
set(_testrun_arguments_file [==[${arguments_file}]==])
include(\"\${_testrun_arguments_file}\")
")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET "${target}" POST_BUILD
      BYPRODUCTS "${tests_file}"
      COMMAND "${CMAKE_COMMAND}" "-DTESTRUN_DISCOVERY=${discovery_file}" -P "${script}"
      VERBATIM)
    set_property(TARGET "${target}" APPEND PROPERTY LINK_DEPENDS "${arguments_file}")
  endif()

  _testrun_quote(quoted_script "${script}")
  _testrun_quote(quoted_discovery_file "${base}_discovery${ctest_config_suffix}.cmake")
  string(REPLACE "\\\${CTEST_CONFIGURATION_TYPE}" "\${CTEST_CONFIGURATION_TYPE}"
         quoted_discovery_file "${quoted_discovery_file}")
  file(WRITE "${include_file}"
    "include(${quoted_script})\n"
    "_testrun_include_tests(${quoted_discovery_file} ${arg_DISCOVERY_MODE})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Appends to the text in <variable> a line that sets _testrun_<name> to the value exactly.
function(_testrun_append_setting variable name value)
  _testrun_quote(quoted "${value}")
  set(${variable} "${${variable}}set(_testrun_${name} ${quoted})\n" PARENT_SCOPE)
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/TestrunAddTests.cmake")
