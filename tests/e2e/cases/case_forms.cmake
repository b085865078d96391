# Cases of every form written as a hostile user would (tests/fixtures/case_forms.cpp): odd
# labels, rows of a list, labels that are not texts, types with commas, fixtures that throw in
# each step, skips and failed expectations meeting should_panic, a hundred failed expectations
# in one case, and a thousand rows built when the program starts.
set(case_forms_some --test-threads 1 --skip many_rows --skip expects_a_hundred_times)
add_e2e_test(case_forms.run_pretty PROGRAM fixture_case_forms
  ARGS ${case_forms_some}
  STATUS 101
  STDOUT case_forms/run.stdout
  LABELS golden)
add_e2e_test(case_forms.run_json PROGRAM fixture_case_forms
  ARGS ${case_forms_some} -Z unstable-options --format json
  ENV TESTRUN_UNSTABLE=1
  STATUS 101
  CHECKS json
  STDOUT case_forms/run.json
  LABELS golden)
add_e2e_test(case_forms.run_junit PROGRAM fixture_case_forms
  ARGS ${case_forms_some} -Z unstable-options --format junit
  ENV TESTRUN_UNSTABLE=1
  STATUS 101
  CHECKS junit
  STDOUT case_forms/run.junit.xml
  LABELS golden)
# Every one of a hundred failures, in order, in the output and in the message.
add_e2e_test(case_forms.hundred_expectations PROGRAM fixture_case_forms
  ARGS expects_a_hundred_times -Z unstable-options --format json
  ENV TESTRUN_UNSTABLE=1
  STATUS 101
  CHECKS json
  STDOUT case_forms/hundred_expectations.json
  LABELS golden)
add_e2e_test(case_forms.odd_labels_json_list PROGRAM fixture_case_forms
  ARGS -Z unstable-options --list --format json --skip many_rows
  ENV TESTRUN_UNSTABLE=1
  CHECKS json
  STDOUT case_forms/list.json
  LABELS golden)

# A thousand rows are a thousand cases: run on several threads, listed in shards.
add_e2e_test(case_forms.many_rows_on_threads PROGRAM fixture_case_forms
  ARGS many_rows --test-threads 4 -Z unstable-options --shuffle-seed 7 -q
  ENV TESTRUN_UNSTABLE=1
  STDOUT_CONTAINS "test result: ok. 1000 passed")
add_e2e_test(case_forms.many_rows_in_shards PROGRAM fixture_case_forms
  ARGS many_rows --list
  ENV TEST_TOTAL_SHARDS=4 TEST_SHARD_INDEX=3
  STDOUT_CONTAINS "forms::many_rows::100: test\nforms::many_rows::104: test\n"
                  "\n250 tests, 0 benchmarks\n")

# Cases in inline namespaces have the path the source writes, every inline namespace in it,
# whichever compiler built them.
string(CONCAT inline_namespaces_listing
    "outer::hidden::inline_in_anonymous: test\n"
    "outer::plain::v4::inner::inline_between_plain: test\n"
    "outer::v1::v2::two_inline: test\n"
    "outer::v3::one_inline: test\n"
    "top::a::b::c::Shelf::fixture_under_three_inline: test\n"
    "top::a::b::c::rows_under_three_inline::0: test\n"
    "top::a::b::c::rows_under_three_inline::1: test\n"
    "\n7 tests, 0 benchmarks\n")
add_e2e_test(case_forms.inline_namespaces_list PROGRAM fixture_inline_namespaces
  ARGS --list
  STDOUT_CONTAINS "${inline_namespaces_listing}")

# Rows that cannot become cases: one error line before anything is listed or run.
foreach(row IN ITEMS
    "empty_label|error: row 1 of `refused::rows` at tests/fixtures/refused_rows.cpp:38:19 cannot be named: its label is empty\n"
    "control_label|error: row 0 of `refused::rows` at tests/fixtures/refused_rows.cpp:38:19 cannot be named: its label \"two\\nlines\" holds a control character\n"
    "not_utf8_label|error: row 1 of `refused::rows` at tests/fixtures/refused_rows.cpp:38:19 cannot be named: its label \"caf\\xe9\" is not UTF-8\n"
    "label_twice|error: rows 0 and 2 of `refused::rows` at tests/fixtures/refused_rows.cpp:38:19 give one name: `refused::rows::same`\n"
    "throwing_rows|error: the rows are not there\n")
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} refusal)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 error_line)
  foreach(mode IN ITEMS run list)
    set(mode_arguments "")
    if(mode STREQUAL "list")
      set(mode_arguments --list)
    endif()
    add_e2e_test(case_forms.refused_${refusal}_${mode} PROGRAM fixture_refused_rows_${refusal}
      ARGS ${mode_arguments}
      STATUS 101
      STDOUT EMPTY
      STDERR_CONTAINS "${error_line}")
  endforeach()
endforeach()
