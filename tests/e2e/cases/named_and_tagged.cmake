# Cases named by texts and cases with tags (tests/fixtures/named_and_tagged.cpp): listed in
# both forms, selected by name and by TESTRUN_TAGS, shuffled, sharded and added to CTest; and
# the programs whose names or tags no case can hold.
add_e2e_test(named_and_tagged.list_pretty PROGRAM fixture_named_and_tagged
  ARGS --list
  STDOUT named_and_tagged/list.stdout
  LABELS golden)
add_e2e_test(named_and_tagged.list_json PROGRAM fixture_named_and_tagged
  ARGS -Z unstable-options --list --format json
  ENV TESTRUN_UNSTABLE=1
  CHECKS json
  STDOUT named_and_tagged/list.json
  LABELS golden)

# A text is a name like any other: an exact filter of it, after "--" when it starts with a
# dash, selects that case alone; a filter of part of it selects every case it is part of.
add_e2e_test(named_and_tagged.exact_text_name PROGRAM fixture_named_and_tagged
  ARGS --exact -- "-starts like an option"
  STDOUT_CONTAINS "running 1 test\ntest -starts like an option ... ok\n"
                  "test result: ok. 1 passed")
add_e2e_test(named_and_tagged.part_of_text_names PROGRAM fixture_named_and_tagged
  ARGS " a "
  STDOUT_CONTAINS "running 3 tests\n" "test adds a line ... ok\n" "test reads a card with no note"
                  "test result: ok. 3 passed")

# TESTRUN_TAGS: both, either and not, any case of letters, the hidden tag with the ignored; with
# a name filter and a skip.
foreach(row IN ITEMS
    "both|[db][slow]||adds a line: test\n\n1 test, 0 benchmarks\n"
    "either|[fast],[cli]||-starts like an option: test\ncart::totals_lines: test\n\n2 tests"
    "not|~[db]~[slow]||-starts like an option: test\ncart::rounds_totals: test\ncart::totals_lines: test\nreads a card with no note: test\n\n4 tests"
    "letter_case|[SLOW]||adds a line: test\ncafé au lait — ünïcode: test\n\n2 tests"
    "hidden|[.]|--ignored|a hidden case: test\n\n1 test"
    "with_filters|[db]|--skip,quotes,--skip,hidden|adds a line: test\n\n1 test")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 expression)
  list(GET row 2 arguments)
  list(GET row 3 listing)
  string(REPLACE "," ";" arguments "${arguments}")
  add_e2e_test(named_and_tagged.tags_${name} PROGRAM fixture_named_and_tagged
    ARGS --list ${arguments}
    ENV "TESTRUN_TAGS=${expression}"
    STDOUT_CONTAINS "${listing}")
endforeach()
add_e2e_test(named_and_tagged.tags_run PROGRAM fixture_named_and_tagged
  ARGS --test-threads 2
  ENV "TESTRUN_TAGS=[db]"
  STDOUT_CONTAINS "running 3 tests\n" "test a hidden case ... ignored\n"
                  "test result: ok. 2 passed")
add_e2e_test(named_and_tagged.tags_malformed PROGRAM fixture_named_and_tagged
  ENV "TESTRUN_TAGS=[db],~slow"
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS "TESTRUN_TAGS is `[db],~slow`, should be tags in square brackets"
                  ": the `~` at byte 6 stands before no tag.\n")

# Shuffled and sharded by their names as any case is.
add_e2e_test(named_and_tagged.shuffled PROGRAM fixture_named_and_tagged
  ARGS -Z unstable-options --shuffle-seed 11 -q
  ENV TESTRUN_UNSTABLE=1
  STDOUT_CONTAINS "test result: ok. 7 passed")
add_e2e_test(named_and_tagged.sharded PROGRAM fixture_named_and_tagged
  ARGS --list
  ENV TEST_TOTAL_SHARDS=3 TEST_SHARD_INDEX=1
  STDOUT_CONTAINS "a hidden case: test\ncart::rounds_totals: test\nreads a card with no note: test\n\n3 tests")

add_discovery_check(fixture_named_and_tagged --prefix=named.)

# Names and tags no case can hold: one error line before anything is listed or runs.
foreach(row IN ITEMS
    "empty_name|error: the case at tests/fixtures/named_and_tagged.cpp:15:20 cannot be named: its name is empty\n"
    "control_name|error: the case at tests/fixtures/named_and_tagged.cpp:17:20 cannot be named: its name \"two\\nlines\" holds a control character\n"
    "not_utf8_name|error: the case at tests/fixtures/named_and_tagged.cpp:19:20 cannot be named: its name \"caf\\xe9\" is not UTF-8\n"
    "name_twice|error: two test cases are named `said twice`: at tests/fixtures/named_and_tagged.cpp:21:20 and at tests/fixtures/named_and_tagged.cpp:22:20\n"
    "bad_tags|error: the tags \"db,slow\" of `tagged badly` at tests/fixtures/named_and_tagged.cpp:24:20 cannot be read: \"d\" at byte 1 stands outside a tag\n")
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} refusal)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 error_line)
  foreach(mode IN ITEMS run list)
    set(mode_arguments "")
    if(mode STREQUAL "list")
      set(mode_arguments --list)
    endif()
    add_e2e_test(named_and_tagged.refused_${refusal}_${mode}
      PROGRAM fixture_named_and_tagged_${refusal}
      ARGS ${mode_arguments}
      STATUS 101
      STDOUT EMPTY
      STDERR_CONTAINS "${error_line}")
  endforeach()
endforeach()

# A selection the tag setting leaves empty, refused under TESTRUN_EMPTY_SELECTION=fail: the line
# names the setting and its expression beside the filters, so a discovered test that selects
# nothing says why.
add_e2e_test(named_and_tagged.empty_selection_by_tags PROGRAM fixture_named_and_tagged
  ENV "TESTRUN_TAGS=[no such tag]" TESTRUN_EMPTY_SELECTION=fail
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS
    "error: no test case is selected by TESTRUN_TAGS `[no such tag]` (TESTRUN_EMPTY_SELECTION is `fail`)\n")
add_e2e_test(named_and_tagged.empty_selection_by_filter_and_tags PROGRAM fixture_named_and_tagged
  ARGS "a hidden"
  ENV "TESTRUN_TAGS=~[db]" TESTRUN_EMPTY_SELECTION=fail
  STATUS 101
  STDOUT EMPTY
  STDERR_CONTAINS
    "error: no test case is selected by `a hidden`, TESTRUN_TAGS `~[db]` (TESTRUN_EMPTY_SELECTION is `fail`)\n")
