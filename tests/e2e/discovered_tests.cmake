# Prints what the CTest files of a folder say of the tests testrun_discover_tests added, beyond
# what `ctest --show-only` shows (it shows only the properties CTest itself knows): one JSON
# line per test with its DEF_SOURCE_LINE, and one per variable of TEST_LISTS with the names it
# holds once every file is read, as CTest reads them.
#
# usage: cmake -DTEST_DIR=<dir> [-DTEST_LISTS=<variable>...] -P discovered_tests.cmake

function(_json_string output text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${output} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The files add tests and set their properties; here they only say what they would do.
function(add_test)
endfunction()

function(set_tests_properties)
  math(EXPR last "${ARGC} - 1")
  _json_string(name "${ARGV0}")
  foreach(index RANGE 2 ${last} 2)
    math(EXPR value_index "${index} + 1")
    if(ARGV${index} STREQUAL "DEF_SOURCE_LINE")
      _json_string(value "${ARGV${value_index}}")
      message(NOTICE "{\"test\": ${name}, \"DEF_SOURCE_LINE\": ${value}}")
    endif()
  endforeach()
endfunction()

file(GLOB include_files "${TEST_DIR}/*_testrun_*_include.cmake")
foreach(include_file IN LISTS include_files)
  include("${include_file}")
endforeach()
foreach(variable IN LISTS TEST_LISTS)
  set(names "")
  set(separator "")
  foreach(test_name IN LISTS ${variable})
    _json_string(quoted "${test_name}")
    string(APPEND names "${separator}${quoted}")
    set(separator ", ")
  endforeach()
  message(NOTICE "{\"list\": \"${variable}\", \"names\": [${names}]}")
endforeach()
