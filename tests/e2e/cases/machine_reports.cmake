# The JSON event lines and the XML document of real runs and listings. Every JSON stream is
# read by Python's JSON parser and checked against itself (member order and spacing, counts of
# the suite line against the result lines, one result per started test); every XML document is
# read by Python's XML parser and xmllint (when installed) and its counts and elements checked.

set(REPORTS_ENV TESTRUN_UNSTABLE=1)
set(JSON_FORMAT -Z unstable-options --format json)
set(JUNIT_FORMAT -Z unstable-options --format junit)

# --- JSON: every outcome of the mixed fixture ---

add_e2e_test(machine_reports.json_mixed_outcomes PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 1
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS json
  STDOUT_CONTAINS
    "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 15 }\n"
    "{ \"type\": \"test\", \"name\": \"passing_with_output\", \"event\": \"ok\" }\n"
    "{ \"type\": \"test\", \"name\": \"ignored_plain\", \"event\": \"ignored\" }\n"
    "{ \"type\": \"test\", \"name\": \"ignored_with_reason\", \"event\": \"ignored\", \"message\": \"waits for the new parser\" }\n"
    "{ \"type\": \"test\", \"name\": \"failing_after_output\", \"event\": \"failed\", \"stdout\": \"to standard output\\nto standard error\\n\\nthread 'failing_after_output' "
    "{ \"type\": \"test\", \"name\": \"should_panic_but_passes\", \"event\": \"failed\", \"message\": \"test did not panic as expected at tests/fixtures/mixed_outcomes.cpp:"
    "\"message\": \"panic did not contain expected string\\n      panic message: \\\"assertion failed: 1 > 2\\\\n  left: 1\\\\n right: 2\\\"\\n expected substring: \\\"overflow\\\"\" }\n"
    "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 6, \"failed\": 7, \"ignored\": 2, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": "
  LABELS reports)

# Several threads: started and result lines interleave; passing output is shown; every result
# of a test that ran carries its time, ignored ones never do.
add_e2e_test(machine_reports.json_threads_show_output_report_time PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 4 --show-output --report-time
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS json
  STDOUT_CONTAINS
    "\"stdout\": \"all good\\n\" }\n"
    "{ \"type\": \"test\", \"name\": \"ignored_plain\", \"event\": \"ignored\" }\n"
    "{ \"type\": \"test\", \"name\": \"passing\", \"event\": \"ok\", \"exec_time\": "
  LABELS reports threads)

add_e2e_test(machine_reports.json_ensure_time PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 1 --ensure-time --exact sleeps_1_1_s passing
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS json
  STDOUT_CONTAINS
    "{ \"type\": \"test\", \"name\": \"sleeps_1_1_s\", \"event\": \"failed\", \"exec_time\": 1."
    ", \"reason\": \"time limit exceeded\" }\n"
    "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 13, \"exec_time\": "
  LABELS reports)

add_e2e_test(machine_reports.json_shuffle_seed PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 1 --shuffle-seed 42 passing ignored
  ENV ${REPORTS_ENV}
  CHECKS json
  STDOUT_CONTAINS "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4, \"shuffle_seed\": 42 }\n"
  LABELS reports)
add_e2e_test(machine_reports.json_shuffle_seed_from_environment PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 3 passing ignored
  ENV ${REPORTS_ENV} TESTRUN_SHUFFLE_SEED=18446744073709551615
  CHECKS json
  STDOUT_CONTAINS "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4, \"shuffle_seed\": 18446744073709551615 }\n"
  LABELS reports threads)

add_e2e_test(machine_reports.json_nothing_selected PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} no_such_case
  ENV ${REPORTS_ENV}
  CHECKS json
  STDOUT_CONTAINS
    "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 }\n{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 15, \"exec_time\": "
  LABELS reports)

# A run stopped at the first failure still ends with the suite line, counting what was reported.
add_e2e_test(machine_reports.json_fail_fast PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 1 --fail-fast
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS json
  STDOUT_CONTAINS
    "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"not_run\": 14, \"exec_time\": "
  LABELS reports)
add_e2e_test(machine_reports.json_fail_fast_threads PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --test-threads 4 --fail-fast
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS json
  STDOUT_CONTAINS "{ \"type\": \"suite\", \"event\": \"failed\", "
  LABELS reports threads)

add_e2e_test(machine_reports.json_list PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --list
  ENV ${REPORTS_ENV}
  CHECKS json
  STDOUT_CONTAINS
    "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
    "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"ignored_with_reason\", \"ignore\": true, \"ignore_message\": \"waits for the new parser\", \"source_path\": \"tests/fixtures/mixed_outcomes.cpp\", \"start_line\": "
    "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"passing\", \"ignore\": false, \"ignore_message\": \"\", "
    "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 15, \"benchmarks\": 0, \"total\": 15, \"ignored\": 2 }\n"
  LABELS reports)
add_e2e_test(machine_reports.json_list_include_ignored PROGRAM fixture_mixed_outcomes
  ARGS ${JSON_FORMAT} --list --include-ignored ignored
  ENV ${REPORTS_ENV}
  CHECKS json
  STDOUT_CONTAINS
    "\"name\": \"ignored_with_reason\", \"ignore\": false, \"ignore_message\": \"waits for the new parser\", "
    "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 0, \"total\": 2, \"ignored\": 0 }\n"
  LABELS reports)

# --- XML: every outcome of the mixed fixture ---

add_e2e_test(machine_reports.junit_mixed_outcomes PROGRAM fixture_mixed_outcomes
  ARGS ${JUNIT_FORMAT} --test-threads 1
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS junit
  STDOUT_CONTAINS
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"7\" tests=\"15\" skipped=\"2\" >"
    "<testcase classname=\"integration\" name=\"passing_with_output\" time=\"0\"/>"
    "<testcase classname=\"integration\" name=\"failing_after_output\" time=\"0\"><failure message=\"assertion `left == right` failed\" type=\"assert\">"
    "</failure><system-out><![CDATA[to standard output]]>"
    "<testcase classname=\"integration\" name=\"ignored_with_reason\" time=\"0\"><skipped message=\"waits for the new parser\"/></testcase>"
    "<failure message=\"test did not panic as expected at tests/fixtures/mixed_outcomes.cpp:"
    "<failure message=\"panic did not contain expected string&#10"
    "</testcase><system-out/><system-err/></testsuite></testsuites>\n"
  LABELS reports)

add_e2e_test(machine_reports.junit_threads_show_output_report_time PROGRAM fixture_mixed_outcomes
  ARGS ${JUNIT_FORMAT} --test-threads 4 --show-output --report-time
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS junit
  STDOUT_CONTAINS
    "<testcase classname=\"integration\" name=\"passing_with_output\" time=\""
    "\"><system-out><![CDATA[all good]]>"
  LABELS reports threads)

add_e2e_test(machine_reports.junit_ensure_time PROGRAM fixture_mixed_outcomes
  ARGS ${JUNIT_FORMAT} --test-threads 1 --ensure-time --exact sleeps_1_1_s passing
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS junit
  STDOUT_CONTAINS
    "failures=\"1\" tests=\"2\" skipped=\"0\" >"
    "<testcase classname=\"integration\" name=\"sleeps_1_1_s\" time=\"1."
    "\"><failure type=\"timeout\"/></testcase>"
  LABELS reports)

# --ignored with no ignored test selected: no test, no element.
add_e2e_test(machine_reports.junit_ignored_none_selected PROGRAM fixture_mixed_outcomes
  ARGS ${JUNIT_FORMAT} --ignored passing
  ENV ${REPORTS_ENV}
  CHECKS junit
  STDOUT_CONTAINS "failures=\"0\" tests=\"0\" skipped=\"0\" ><system-out/><system-err/></testsuite></testsuites>\n"
  LABELS reports)

add_e2e_test(machine_reports.junit_fail_fast PROGRAM fixture_mixed_outcomes
  ARGS ${JUNIT_FORMAT} --test-threads 1 --fail-fast
  ENV ${REPORTS_ENV}
  STATUS 101
  CHECKS junit
  STDOUT_CONTAINS
    "failures=\"1\" tests=\"15\" skipped=\"14\" ><testcase classname=\"integration\" name=\"failing_after_output\" time=\"0\"><failure message=\"assertion `left == right` failed\" type=\"assert\">"
    "<skipped message=\"not run: the run ended early\"/></testcase><system-out/><system-err/></testsuite></testsuites>\n"
  LABELS reports)

# A listing in this format is the human-readable list.
add_e2e_test(machine_reports.junit_list PROGRAM fixture_mixed_outcomes
  ARGS ${JUNIT_FORMAT} --list passing
  ENV ${REPORTS_ENV}
  STDOUT_CONTAINS "passing: test\npassing_with_output: test\n\n2 tests, 0 benchmarks\n"
  LABELS reports)

# --- Names, messages and output that must be escaped ---

# What a JSON and an XML parser read back equals what the cases printed, their names and the
# runner's message.
set(texts_read_back_command "${Python3_EXECUTABLE}"
  "${CMAKE_SOURCE_DIR}/tests/runner/reports/check_report_texts.py"
  "--program=$<TARGET_FILE:report_texts_fixture>")
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
  list(APPEND texts_read_back_command "--emulator=${word}")
endforeach()
add_test(NAME e2e.machine_reports.texts_read_back COMMAND ${texts_read_back_command})
set_tests_properties(e2e.machine_reports.texts_read_back PROPERTIES LABELS "e2e;reports")

# The same runs byte for byte; the failure reports hold check positions.
add_e2e_test(machine_reports.json_texts PROGRAM report_texts_fixture
  ARGS ${JSON_FORMAT} --test-threads 1 --show-output
  ENV ${REPORTS_ENV}
  STATUS 101
  STDOUT machine_reports/texts.json
  CHECKS json
  LABELS reports golden)
add_e2e_test(machine_reports.junit_texts PROGRAM report_texts_fixture
  ARGS ${JUNIT_FORMAT} --test-threads 1 --show-output
  ENV ${REPORTS_ENV}
  STATUS 101
  STDOUT machine_reports/texts.junit.xml
  CHECKS junit
  LABELS reports golden)

# --- The dashboard projection's own five cases ---

if(TARGET dashboard_projection_tests)
  # Twelve lines with one thread: the suite start, started and ok lines in registry order, the
  # suite line.
  add_e2e_test(machine_reports.dashboard_json PROGRAM dashboard_projection_tests
    ARGS ${JSON_FORMAT} --test-threads 1
    ENV ${REPORTS_ENV}
    STDOUT machine_reports/dashboard.json
    STDERR EMPTY
    CHECKS json
    LABELS reports)
  add_e2e_test(machine_reports.dashboard_json_list PROGRAM dashboard_projection_tests
    ARGS ${JSON_FORMAT} --list
    ENV ${REPORTS_ENV}
    STDOUT machine_reports/dashboard_list.json
    STDERR EMPTY
    CHECKS json
    LABELS reports)
  add_e2e_test(machine_reports.dashboard_junit PROGRAM dashboard_projection_tests
    ARGS ${JUNIT_FORMAT} --test-threads 1
    ENV ${REPORTS_ENV}
    STDOUT machine_reports/dashboard.junit.xml
    STDERR EMPTY
    CHECKS junit
    LABELS reports)

  add_e2e_test(machine_reports.dashboard_json_threads_shuffled PROGRAM dashboard_projection_tests
    ARGS ${JSON_FORMAT} --shuffle --report-time --show-output
    ENV ${REPORTS_ENV}
    CHECKS json
    STDOUT_CONTAINS "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 5, \"shuffle_seed\": "
    LABELS reports threads)
  add_e2e_test(machine_reports.dashboard_junit_threads_shuffled PROGRAM dashboard_projection_tests
    ARGS ${JUNIT_FORMAT} --shuffle-seed 7 --test-threads 3 --report-time --show-output
    ENV ${REPORTS_ENV}
    CHECKS junit
    STDOUT_CONTAINS "failures=\"0\" tests=\"5\" skipped=\"0\" >"
    LABELS reports threads)
  # One test filtered in, the other four counted as filtered out.
  add_e2e_test(machine_reports.dashboard_json_exact_filter PROGRAM dashboard_projection_tests
    ARGS ${JSON_FORMAT} --exact project_snapshot_returns_none_urls_when_ids_absent
    ENV ${REPORTS_ENV}
    CHECKS json
    STDOUT_CONTAINS "\"passed\": 1, \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 4, "
    LABELS reports)
endif()
