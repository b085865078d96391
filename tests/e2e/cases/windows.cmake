# What only a Windows build can show, run under Wine by scripts/test-windows.sh.
if(NOT WIN32)
  return()
endif()

# A filter is matched by the bytes of its UTF-8 form: the program receives its arguments in
# UTF-16 and must turn "é" into the same bytes as the test name holds. The decomposed form
# (e and a combining acute accent) is other bytes and selects nothing.
set(WINDOWS_UTF8_FILTER_ROWS
  "precomposed|é|\nrunning 1 test\ntest names::café_ünïcode ... ok\n|ok. 1 passed| 10 filtered out"
  "decomposed|é|\nrunning 0 tests\n|ok. 0 passed| 11 filtered out")
foreach(row IN LISTS WINDOWS_UTF8_FILTER_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 filter)
  list(GET fields 2 selected)
  list(GET fields 3 passed)
  list(GET fields 4 filtered_out)
  add_e2e_test(windows.non_ascii_filter_${label} PROGRAM report_texts_fixture
    ARGS --test-threads 1 ${filter}
    STDOUT_CONTAINS "${selected}" "${passed}" "${filtered_out}"
    STDERR EMPTY
    STATUS 0
    LABELS options)
endforeach()

# The avatar lookup against the roaming folder of the Wine prefix's user: files created there
# from outside are found, a missing one is not.
add_executable(roaming_avatar_tests "${CMAKE_CURRENT_LIST_DIR}/../windows/roaming_avatar_tests.cpp")
target_link_libraries(roaming_avatar_tests PRIVATE dashboard unit_test_support testrun_main)
set(WINDOWS_AVATAR_FILES "roaming-avatar.png" "röaming-é.png")
set(WINDOWS_AVATAR_FOLDER
  "\"$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Querlin/avatars\"")
set(create_avatars "mkdir -p ${WINDOWS_AVATAR_FOLDER}")
set(remove_avatars "true")
foreach(file IN LISTS WINDOWS_AVATAR_FILES)
  string(APPEND create_avatars " && touch ${WINDOWS_AVATAR_FOLDER}/'${file}'")
  string(APPEND remove_avatars " && rm -f ${WINDOWS_AVATAR_FOLDER}/'${file}'")
endforeach()
add_test(NAME windows.create_roaming_avatars COMMAND sh -c "${create_avatars}")
add_test(NAME windows.remove_roaming_avatars COMMAND sh -c "${remove_avatars}")
add_test(NAME windows.roaming_avatar_tests COMMAND roaming_avatar_tests)
set_tests_properties(windows.create_roaming_avatars PROPERTIES FIXTURES_SETUP roaming_avatars)
set_tests_properties(windows.remove_roaming_avatars PROPERTIES FIXTURES_CLEANUP roaming_avatars)
set_tests_properties(windows.roaming_avatar_tests PROPERTIES
  FIXTURES_REQUIRED roaming_avatars LABELS projection)
