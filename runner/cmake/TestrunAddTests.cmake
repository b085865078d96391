# The discovery behind testrun_discover_tests: lists the cases of a test program with its JSON
# listing and writes a CTest file that adds one test per case. Runs as a script after the
# program is linked (cmake -DTESTRUN_DISCOVERY=<file> -P TestrunAddTests.cmake) or inside
# CTest, just before the tests run. <file> is what testrun_discover_tests generated for one
# call: the program, the file to write, and the call's arguments.

# A quoted CMake argument that reads back as the text exactly: names may hold quotes,
# backslashes, "$", "#", ";" and brackets.
function(_testrun_quote output text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  set(${output} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The words of a list, each quoted, separated by spaces.
function(_testrun_quote_words output)
  set(words "")
  foreach(word IN LISTS ARGN)
    _testrun_quote(quoted "${word}")
    string(APPEND words " ${quoted}")
  endforeach()
  set(${output} "${words}" PARENT_SCOPE)
endfunction()

# The status a test's run ends with when its case skipped itself, which CTest shows as a skip.
set(_TESTRUN_SKIP_STATUS 77)

# The text as one element of a CMake list: a ";" in it does not end the element.
function(_testrun_list_element output text)
  string(REPLACE ";" "\\;" text "${text}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The test's name as a file name on every system: each ASCII character but letters, digits,
# ".", "_" and "-" is written %XX, so no two names give one file and none leaves the folder.
function(_testrun_file_name output name)
  # The characters to write as %XX (and the bytes of non-ASCII letters, which stay): few in a
  # name, so only these are looked at.
  string(REGEX REPLACE "[A-Za-z0-9._-]" "" others "${name}")
  string(REPLACE "%" "%25" name "${name}")
  string(LENGTH "${others}" count)
  set(at 0)
  while(at LESS count)
    string(SUBSTRING "${others}" ${at} 1 character)
    math(EXPR at "${at} + 1")
    string(HEX "${character}" hex)
    if(hex STREQUAL "25" OR hex MATCHES "^[89a-f]")
      continue()
    endif()
    string(TOUPPER "${hex}" hex)
    string(REPLACE "${character}" "%${hex}" name "${name}")
  endwhile()
  set(${output} "${name}" PARENT_SCOPE)
endfunction()

# Lists the program's cases and writes the CTest file; a listing that fails or cannot be read
# ends with the program's own output.
function(_testrun_discover_tests discovery_file)
  include("${discovery_file}")
  file(REMOVE "${_testrun_tests_file}")
  if(_testrun_source_root STREQUAL "")
    set(_testrun_source_root "${_testrun_top_source_dir}")
  endif()

  # The JSON listing is an unstable format: it needs the switch in the environment, which is
  # put back as it was, since inside CTest the tests would inherit it.
  set(command ${_testrun_emulator} "${_testrun_program}"
      -Z unstable-options --list --format json ${_testrun_list_args})
  if(DEFINED ENV{TESTRUN_UNSTABLE})
    set(unstable_before "$ENV{TESTRUN_UNSTABLE}")
  endif()
  set(ENV{TESTRUN_UNSTABLE} 1)
  execute_process(COMMAND ${command}
    WORKING_DIRECTORY "${_testrun_working_directory}"
    TIMEOUT "${_testrun_timeout}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  if(DEFINED unstable_before)
    set(ENV{TESTRUN_UNSTABLE} "${unstable_before}")
  else()
    unset(ENV{TESTRUN_UNSTABLE})
  endif()

  list(JOIN command " " command_line)
  if(NOT status STREQUAL "0")
    if(status MATCHES "^[0-9]+$")
      set(status "exit status ${status}")
    endif()
    # Indented lines are shown as they are; others CMake would rewrap.
    string(STRIP "${errors}${output}" said)
    string(REPLACE "\n" "\n  " said "  ${said}")
    message(FATAL_ERROR "Listing the cases of ${_testrun_target} failed (${status}).\n"
                        "  ${command_line}\n${said}")
  endif()

  # One JSON object per line. The runner escapes every control character inside its strings,
  # so the bytes 1 to 3 can stand for ";", "[" and "]" while the output is split into a CMake
  # list, where those three would end or join elements.
  string(ASCII 1 semicolon)
  string(ASCII 2 open_bracket)
  string(ASCII 3 close_bracket)
  string(REPLACE ";" "${semicolon}" output "${output}")
  string(REPLACE "[" "${open_bracket}" output "${output}")
  string(REPLACE "]" "${close_bracket}" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  _testrun_quote_words(runner_words ${_testrun_emulator} "${_testrun_program}"
                       ${_testrun_extra_args})
  _testrun_quote(working_directory "${_testrun_working_directory}")
  # The call's properties, but ENVIRONMENT, whose settings join the runner's own below rather
  # than replace them; a SKIP_RETURN_CODE of the call is the status the runner gives a skip.
  set(skip_status ${_TESTRUN_SKIP_STATUS})
  set(properties "")
  set(user_environment "")
  set(pair_name "")
  foreach(word IN LISTS _testrun_properties)
    if(pair_name STREQUAL "")
      set(pair_name "${word}")
      continue()
    endif()
    if(pair_name STREQUAL "ENVIRONMENT")
      _testrun_list_element(word "${word}")
      list(APPEND user_environment "${word}")
    elseif(pair_name STREQUAL "SKIP_RETURN_CODE")
      set(skip_status "${word}")
    else()
      _testrun_quote(quoted_name "${pair_name}")
      _testrun_quote(quoted "${word}")
      string(APPEND properties " ${quoted_name} ${quoted}")
    endif()
    set(pair_name "")
  endforeach()
  # A name that selects no case fails its test, rather than passing with nothing run; a case
  # that skips itself ends its run with the skip status.
  set(runner_environment "TESTRUN_EMPTY_SELECTION=fail" "TESTRUN_SKIP_STATUS=${skip_status}")
  _testrun_quote(skip_status "${skip_status}")

  set(content "# Cases of ${_testrun_program}, one test each.\n")
  set(test_list "")
  set(cases 0)
  foreach(line IN LISTS lines)
    string(REPLACE "${semicolon}" ";" line "${line}")
    string(REPLACE "${open_bracket}" "[" line "${line}")
    string(REPLACE "${close_bracket}" "]" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^{")
      continue()
    endif()
    string(JSON event ERROR_VARIABLE json_error GET "${line}" event)
    if(json_error)
      message(FATAL_ERROR "The listing of ${_testrun_target} holds a line that is not JSON "
                          "(${json_error}).\nCommand: ${command_line}\nLine: ${line}")
    endif()
    if(NOT event STREQUAL "discovered")
      continue()
    endif()
    string(JSON name GET "${line}" name)
    string(JSON ignored GET "${line}" ignore)
    string(JSON source_path GET "${line}" source_path)
    string(JSON start_line GET "${line}" start_line)
    math(EXPR cases "${cases} + 1")

    set(plain_test_name "${_testrun_prefix}${name}${_testrun_suffix}")
    _testrun_quote(test_name "${plain_test_name}")
    _testrun_quote(case_name "${name}")
    _testrun_list_element(listed_name "${plain_test_name}")
    list(APPEND test_list "${listed_name}")
    # The runner writes the paths of a Windows build with backslashes.
    file(TO_CMAKE_PATH "${source_path}" source_path)
    cmake_path(ABSOLUTE_PATH source_path BASE_DIRECTORY "${_testrun_source_root}" NORMALIZE)
    _testrun_quote(source_line "${source_path}:${start_line}")
    set(environment ${runner_environment})
    if(_testrun_xml_output_dir)
      _testrun_file_name(file_name "${plain_test_name}")
      _testrun_list_element(xml_output_file
                            "XML_OUTPUT_FILE=${_testrun_xml_output_dir}/${file_name}.xml")
      list(APPEND environment "${xml_output_file}")
    endif()
    list(APPEND environment ${user_environment})
    _testrun_quote(environment "${environment}")
    # "--" ends the options, so that a name that starts with "-" is still a name.
    string(APPEND content
      "add_test(${test_name}${runner_words} \"--exact\" \"--\" ${case_name})\n"
      "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_directory}"
      " SKIP_RETURN_CODE ${skip_status} DEF_SOURCE_LINE ${source_line}"
      " ENVIRONMENT ${environment}${properties})\n")
    if(ignored)
      string(APPEND content "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  # Read by _testrun_include_tests, a function: the list is set in the scope of its caller,
  # CTest's file of the folder.
  _testrun_quote(test_list "${test_list}")
  _testrun_quote(test_list_name "${_testrun_test_list}")
  string(APPEND content "set(${test_list_name} ${test_list} PARENT_SCOPE)\n")
  file(WRITE "${_testrun_tests_file}" "${content}")
endfunction()

# What CTest reads for one call of testrun_discover_tests: the tests of the program, discovered
# anew first when the discovery happens before the tests run and the program is newer than
# the last discovery. A program not built yet gives one test that fails by its name.
function(_testrun_include_tests discovery_file mode)
  if(NOT EXISTS "${discovery_file}")
    message(FATAL_ERROR "${discovery_file} is missing: run cmake again")
  endif()
  include("${discovery_file}")
  if(NOT EXISTS "${_testrun_program}")
    add_test("${_testrun_target}_NOT_BUILT" "${_testrun_target}_NOT_BUILT")
    return()
  endif()
  if(mode STREQUAL "PRE_TEST")
    if("${_testrun_program}" IS_NEWER_THAN "${_testrun_tests_file}"
       OR "${discovery_file}" IS_NEWER_THAN "${_testrun_tests_file}"
       OR "${_testrun_arguments_file}" IS_NEWER_THAN "${_testrun_tests_file}")
      _testrun_discover_tests("${discovery_file}")
    endif()
  elseif(NOT EXISTS "${_testrun_tests_file}")
    add_test("${_testrun_target}_NOT_BUILT" "${_testrun_target}_NOT_BUILT")
    return()
  endif()
  include("${_testrun_tests_file}")
  # Made each time CTest reads the tests: the runner writes into the folder, never makes it.
  if(_testrun_xml_output_dir)
    file(MAKE_DIRECTORY "${_testrun_xml_output_dir}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TESTRUN_DISCOVERY)
  _testrun_discover_tests("${TESTRUN_DISCOVERY}")
endif()
