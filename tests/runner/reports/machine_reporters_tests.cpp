// The JSON event lines and the XML document, driven with hand-built records.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/json_reporter.hpp"
#include "reports/junit_reporter.hpp"
#include "row_check.hpp"
#include "testrun/table.hpp"

using testrun::CaseResult;
using testrun::ListTally;
using testrun::Reporter;
using testrun::RunTally;
using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestOutcome;

namespace {

// Keeps every write and flush in order, so tests can see how a line was written.
class RecordingOutput final : public testrun::OutputStream {
 public:
  // The bytes are copied into a string of their own, so a recorded call stays readable after the
  // reporter's buffer has changed or gone.
  void write(std::string_view bytes) override { calls.push_back("write:" + std::string(bytes)); }
  void flush() override { calls.push_back("flush"); }

  // Brackets around each call keep the boundaries visible: writing "a" and then "b" gives
  // [write:a][write:b], while one joined write gives [write:ab]. With no calls the text is empty.
  std::string calls_text() const {
    std::string text;
    for (const std::string& call : calls) {
      text += "[" + call + "]";
    }
    return text;
  }

  // Public so that a test can clear it between two phases and then check only what came later.
  std::vector<std::string> calls;
};

// The call text expected of a reporter that hands over all its bytes in one write and then flushes
// once. A line written in pieces, a missing flush or a second one makes the comparison fail, even
// if the bytes are right.
std::string written_once_and_flushed(std::string_view bytes) {
  return "[write:" + std::string(bytes) + "][flush]";
}

// The ordinary case of most rows. It has no tags, so its discovery line has no "tags" member, and
// as an integration test it gets the JUnit class name "integration".
constexpr TestDescriptor PLAIN_TEST{
    .name = "dashboard_projection_maps_snapshot_fields",
    .source_path = "crates/app/tests/dashboard_projection_tests.cpp",
    .start_line = 81,
    .start_col = 6,
    .end_line = 81,
    .end_col = 47,
    .kind = TestKind::integration,
};

// Its texts hold a quote, a tab and backslashes, so each writer has to escape them in its own way:
// the tab is \t in JSON and &#9; in XML. The end column is the largest unsigned 32-bit number and
// would come out negative through a signed one. A unit test whose name has no "::" gets the JUnit
// class name "main".
constexpr TestDescriptor IGNORED_TEST{
    .name = "slow \"case\"",
    .ignore = true,
    .ignore_message = "needs\ta network",
    .source_path = "tests\\windows\\slow.cpp",
    .start_line = 1,
    .start_col = 2,
    .end_line = 3,
    .end_col = 4294967295,
    .kind = TestKind::unit,
};

// Hidden by its tags, as the registry leaves a case with the tag [.].
constexpr TestDescriptor TAGGED_TEST{
    .name = "reads a \"card\"",
    .ignore = true,
    .source_path = "tests/cards.cpp",
    .start_line = 3,
    .start_col = 20,
    .end_line = 3,
    .end_col = 35,
    .tags = "[.db][café \"q\"]",
};

// Ignored with no reason given: the JSON result then has no "message" member and the JUnit element
// is a bare skipped. Some rows also report it with the outcome Ok, which shows that the outcome
// and not the ignore flag picks the element.
constexpr TestDescriptor IGNORED_WITHOUT_MESSAGE{
    .name = "later", .ignore = true, .source_path = "", .kind = TestKind::integration};

// JUnit splits this unit test's name at "::", giving the class name "names" and the name a & <b>
// "c", whose markup characters must all be escaped inside the attribute.
constexpr TestDescriptor MARKUP_TEST{
    .name = "names::a & <b> \"c\"", .source_path = "", .kind = TestKind::unit};

// A CaseResult with every member defaulted, so rows can name only what they set.
struct Result {
  // Rows set these members with designated initializers, which C++ accepts only in declaration
  // order, so moving a member here breaks the rows that name it.
  TestDescriptor descriptor = {};
  TestOutcome outcome = TestOutcome::Ok;
  std::string message = {};
  // Left unset, the JSON line has no "exec_time" member.
  std::optional<std::chrono::nanoseconds> exec_time = {};
  // The JUnit reporter takes its time attribute from this one, also when exec_time is unset.
  std::chrono::nanoseconds measured_time{0};
  // Plain text here, so that rows can use a literal; record() turns it into a CapturedOutput.
  std::string captured_output = {};
  // Only the tries before the reported one. The reported try is described by the outcome and the
  // other members, so two entries here mean three tries in all.
  std::vector<testrun::FailedTry> failed_tries = {};
  std::optional<testrun::FailedCheck> failure = {};

  // Copies member by member. A member added to this struct has to be copied here as well, or rows
  // could set it and the reporter would still see the default.
  CaseResult record() const {
    CaseResult result;
    result.descriptor = descriptor;
    result.outcome = outcome;
    result.message = message;
    result.exec_time = exec_time;
    result.measured_time = measured_time;
    result.captured_output = testrun::CapturedOutput(captured_output);
    result.failed_tries = failed_tries;
    result.failure = failure;
    return result;
  }
};

// Tries that failed before the one reported: on a check, on two checks, and by their time.
const testrun::FailedTry FAILED_CHECK_TRY{{{{"a.cpp", 3, 5}, "assertion failed: x < 2"}}};
// The first check supplies the message attribute and both checks appear in the element's text, so
// its markup is seen escaped in the one place and inside CDATA in the other.
const testrun::FailedTry TWO_CHECKS_TRY{
    {{{"a.cpp", 4, 1}, "first & <one>"}, {{"b.cpp", 5, 2}, "second"}}};
// With no failed check in it, the try is reported as a timeout: a flakyFailure of type "timeout"
// with the message "time limit exceeded".
const testrun::FailedTry TIMED_OUT_TRY{};

// A failure whose report runs over several lines, with markup in its text.
const testrun::FailedCheck MULTI_LINE_FAILURE{
    {"a.cpp", 7, 3}, "assertion `left == right` failed\n  left: 1\n right: <2>"};

// The counts of a RunTally, every member defaulted.
struct Counts {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  // Unset and zero differ: unset leaves "exec_time" out of the JSON finish line, while zero is
  // written as 0.
  std::optional<std::chrono::nanoseconds> elapsed = {};
  // Both reporters learn through the tally whether to show the output of passing tests, not when
  // they are constructed.
  bool display_output = false;

  // Members of RunTally that have no counterpart here, such as not_run and not_run_tests, keep
  // their defaults. A test that needs them sets them on the returned tally.
  RunTally tally() const {
    RunTally tally;
    tally.total = total;
    tally.passed = passed;
    tally.failed = failed;
    tally.ignored = ignored;
    tally.measured = measured;
    tally.filtered_out = filtered_out;
    tally.elapsed = elapsed;
    tally.display_output = display_output;
    return tally;
  }
};

// The return converts to nanoseconds, the unit of the records: 1500 becomes 1,500,000,000 ns,
// which the reporters write in seconds as 1.5.
std::chrono::nanoseconds milliseconds(std::int64_t count) {
  return std::chrono::milliseconds(count);
}

}  // namespace

// Each row fires one event at a fresh reporter, so its line can't depend on an earlier event. A
// line must reach the output in a single write followed by a flush, so that a program reading
// along gets whole lines as they happen.
TESTRUN_CASE(json_reporter_writes_each_event_as_one_flushed_line) {
  struct Row {
    std::string_view label;
    // Takes the Reporter interface, so a row can call whichever event it is about with its own
    // arguments.
    std::function<void(Reporter&)> event;
    // Without the newline that ends the line; the check adds it for all rows.
    std::string_view line;
  };
  // In the row with tags, "[.db][café "q"]" becomes three entries: the leading dot of the first
  // tag is split off as a tag of its own, then "db", then the second tag with its quotes escaped.
  // The tags come last on the line, and the two descriptors without tags have no such member.
  const std::array rows{
      Row{"discovery start", [](Reporter& r) { r.discovery_start(); },
          R"({ "type": "suite", "event": "discovery" })"},
      Row{"discovered test", [](Reporter& r) { r.test_discovered(PLAIN_TEST, "test"); },
          R"({ "type": "test", "event": "discovered", "name": "dashboard_projection_maps_snapshot_fields", )"
          R"("ignore": false, "ignore_message": "", )"
          R"("source_path": "crates/app/tests/dashboard_projection_tests.cpp", )"
          R"("start_line": 81, "start_col": 6, "end_line": 81, "end_col": 47 })"},
      Row{"discovered ignored benchmark with escaped texts",
          [](Reporter& r) { r.test_discovered(IGNORED_TEST, "benchmark"); },
          R"({ "type": "benchmark", "event": "discovered", "name": "slow \"case\"", )"
          R"("ignore": true, "ignore_message": "needs\ta network", )"
          R"("source_path": "tests\\windows\\slow.cpp", )"
          R"("start_line": 1, "start_col": 2, "end_line": 3, "end_col": 4294967295 })"},
      Row{"discovered test with tags, the hidden one split off",
          [](Reporter& r) { r.test_discovered(TAGGED_TEST, "test"); },
          R"({ "type": "test", "event": "discovered", "name": "reads a \"card\"", )"
          R"("ignore": true, "ignore_message": "", "source_path": "tests/cards.cpp", )"
          R"("start_line": 3, "start_col": 20, "end_line": 3, "end_col": 35, )"
          R"("tags": [".", "db", "café \"q\""] })"},
      Row{"discovery finish",
          [](Reporter& r) {
            // The line's "total" is derived: 5 tests and 2 benchmarks make 7. The ignored test is
            // not added to it.
            r.discovery_finish(ListTally{.tests = 5, .benchmarks = 2, .ignored = 1});
          },
          R"({ "type": "suite", "event": "completed", "tests": 5, "benchmarks": 2, "total": 7, "ignored": 1 })"},
      Row{"empty discovery finish", [](Reporter& r) { r.discovery_finish(ListTally{}); },
          R"({ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, "ignored": 0 })"},
      Row{"run start", [](Reporter& r) { r.run_start(5, std::nullopt); },
          R"({ "type": "suite", "event": "started", "test_count": 5 })"},
      Row{"run start with a seed",
          [](Reporter& r) { r.run_start(0, std::numeric_limits<std::uint64_t>::max()); },
          R"({ "type": "suite", "event": "started", "test_count": 0, "shuffle_seed": 18446744073709551615 })"},
      Row{"test start", [](Reporter& r) { r.test_start(PLAIN_TEST); },
          R"({ "type": "test", "event": "started", "name": "dashboard_projection_maps_snapshot_fields" })"},
      Row{"test timeout", [](Reporter& r) { r.test_timeout(IGNORED_TEST); },
          R"({ "type": "test", "event": "timeout", "name": "slow \"case\"" })"},
      Row{"run finish, passed",
          [](Reporter& r) {
            // With no failure the event is "ok", whatever was ignored or filtered out. The 1500 ms
            // are written as 1.5 seconds, and the total of 6 is not on the line at all.
            r.run_finish(Counts{.total = 6,
                                .passed = 4,
                                .ignored = 1,
                                .filtered_out = 2,
                                .elapsed = milliseconds(1500)}
                             .tally());
          },
          R"({ "type": "suite", "event": "ok", "passed": 4, "failed": 0, "ignored": 1, )"
          R"("measured": 0, "filtered_out": 2, "exec_time": 1.5 })"},
      Row{"run finish, failed",
          [](Reporter& r) {
            // Two failures make the event "failed". The elapsed time is set, though zero, so the
            // line still has "exec_time": 0, unlike that of the next row, which leaves it unset.
            r.run_finish(Counts{
                .total = 3,
                .passed = 1,
                .failed = 2,
                .measured = 7,
                .elapsed = std::chrono::nanoseconds{
                    0}}.tally());
          },
          R"({ "type": "suite", "event": "failed", "passed": 1, "failed": 2, "ignored": 0, )"
          R"("measured": 7, "filtered_out": 0, "exec_time": 0 })"},
      Row{"run finish without an elapsed time", [](Reporter& r) { r.run_finish(Counts{}.tally()); },
          R"({ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, )"
          R"("measured": 0, "filtered_out": 0 })"},
  };
  for (const Row& row : rows) {
    RecordingOutput out;
    testrun::JsonReporter reporter(out);
    row.event(reporter);
    // Compares the recorded calls and not just the joined bytes, so the way the line was written
    // counts as well.
    check_row(row.label, out.calls_text(), written_once_and_flushed(std::string(row.line) + "\n"));
  }
}

// The rows fix which members follow the name and the event, and their order: "exec_time",
// "stdout", "reason", then "message" or "flaky". Output is written for a failed test whatever the
// option says and for a passed one only when it is to be shown; empty output gives no "stdout"
// member in either case.
TESTRUN_CASE(json_reporter_writes_result_members_by_outcome) {
  struct Row {
    std::string_view label;
    Result result;
    // Becomes display_output of the tally handed over with the result.
    bool show_output;
    std::string_view line;
  };
  // The reported try counts too: two failed tries before a failure read "failed 3 of 3 tries",
  // while a pass after two failed tries has "flaky": 2, which counts the failures alone. If the
  // result has a message of its own, the count follows on a new line, as in "boom\nfailed 2 of 2
  // tries". Lines with non-ASCII bytes end in an ordinary literal, because a raw one would keep
  // \xC3 as four characters.
  const std::array rows{
      Row{"passed",
          {.descriptor = PLAIN_TEST},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok" })"},
      Row{"passed with time",
          {.descriptor = PLAIN_TEST, .exec_time = milliseconds(123)},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok", "exec_time": 0.123 })"},
      Row{"passed with output, output not shown",
          {.descriptor = PLAIN_TEST, .captured_output = "printed\n"},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok" })"},
      Row{"passed with output, output shown",
          {.descriptor = PLAIN_TEST,
           .exec_time = milliseconds(2000),
           .captured_output = "printed\n"},
          true,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok", )"
          R"("exec_time": 2, "stdout": "printed\n" })"},
      Row{"passed without output, output shown",
          {.descriptor = PLAIN_TEST},
          true,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok" })"},
      Row{"failed with two lines of output",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .captured_output = "first\nsecond\n"},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          R"("stdout": "first\nsecond\n" })"},
      Row{"failed without output",
          {.descriptor = PLAIN_TEST, .outcome = TestOutcome::Failed, .exec_time = milliseconds(1)},
          true,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", "exec_time": 0.001 })"},
      Row{"failed output with escapes and non-ASCII letters",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .captured_output = "q\" b\\ t\t c\x01 \xC3\xA9t\xC3\xA9"},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          "\"stdout\": \"q\\\" b\\\\ t\\t c\\u0001 \xC3\xA9t\xC3\xA9\" }"},
      Row{"failed output with invalid bytes",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .captured_output = "bad \xff\xfe!"},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          "\"stdout\": \"bad \xEF\xBF\xBD\xEF\xBF\xBD!\" }"},
      Row{"failed with message",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::FailedWithMessage,
           .message = "panic did not contain expected string\n      panic message: \"x\"",
           .exec_time = milliseconds(10),
           .captured_output = "out"},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          R"("exec_time": 0.01, "stdout": "out", )"
          R"("message": "panic did not contain expected string\n      panic message: \"x\"" })"},
      Row{"ignored without a message",
          {.descriptor = IGNORED_WITHOUT_MESSAGE, .outcome = TestOutcome::Ignored},
          true,
          R"({ "type": "test", "name": "later", "event": "ignored" })"},
      Row{"ignored with a message",
          {.descriptor = IGNORED_TEST, .outcome = TestOutcome::Ignored},
          false,
          R"({ "type": "test", "name": "slow \"case\"", "event": "ignored", "message": "needs\ta network" })"},
      Row{"time limit exceeded",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::TimeLimitExceeded,
           .exec_time = milliseconds(1000),
           .captured_output = "slow\n"},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          R"("exec_time": 1, "stdout": "slow\n", "reason": "time limit exceeded" })"},
      Row{"passed after failed tries",
          {.descriptor = PLAIN_TEST, .failed_tries = {FAILED_CHECK_TRY, TIMED_OUT_TRY}},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok", "flaky": 2 })"},
      Row{"passed after a failed try, output shown",
          {.descriptor = PLAIN_TEST,
           .exec_time = milliseconds(5),
           .captured_output = "last try\n",
           .failed_tries = {FAILED_CHECK_TRY}},
          true,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "ok", )"
          R"("exec_time": 0.005, "stdout": "last try\n", "flaky": 1 })"},
      Row{"failed every try",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .captured_output = "out",
           .failed_tries = {FAILED_CHECK_TRY, FAILED_CHECK_TRY}},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          R"("stdout": "out", "message": "failed 3 of 3 tries" })"},
      Row{"failed with a message every try",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::FailedWithMessage,
           .message = "boom",
           .failed_tries = {TWO_CHECKS_TRY}},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          R"("message": "boom\nfailed 2 of 2 tries" })"},
      Row{"time limit exceeded every try",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::TimeLimitExceeded,
           .failed_tries = {TIMED_OUT_TRY}},
          false,
          R"({ "type": "test", "name": "dashboard_projection_maps_snapshot_fields", "event": "failed", )"
          R"("reason": "time limit exceeded", "message": "failed 2 of 2 tries" })"},
  };
  for (const Row& row : rows) {
    RecordingOutput out;
    testrun::JsonReporter reporter(out);
    // The counts of this tally stay at zero: a result line is made from the record and the display
    // option.
    reporter.test_result(row.result.record(), Counts{.display_output = row.show_output}.tally());
    check_row(row.label, out.calls_text(), written_once_and_flushed(std::string(row.line) + "\n"));
  }
}

// Listing through the JUnit reporter gives plain text, not XML: one "name: test" line per case, a
// blank line and the counts.
TESTRUN_CASE(junit_reporter_lists_like_the_human_readable_list) {
  testrun::StringOutput out;
  testrun::JunitReporter reporter(out);
  // Adds nothing to the text, which begins with the first test's name.
  reporter.discovery_start();
  reporter.test_discovered(PLAIN_TEST, "test");
  // An ignored case is listed like any other.
  reporter.test_discovered(IGNORED_WITHOUT_MESSAGE, "test");
  // The ignored count is passed in but does not appear in the closing line, which reads "2 tests,
  // 0 benchmarks".
  reporter.discovery_finish(ListTally{.tests = 2, .ignored = 1});
  check_row(
      "listing", out.text(),
      "dashboard_projection_maps_snapshot_fields: test\nlater: test\n\n2 tests, 0 benchmarks\n");
}

// Follows one reporter through a run in three checks: the declaration is written at the start,
// nothing while tests run, and the rest in one write at the finish. Results must therefore be kept
// until then, since the counts in the opening testsuite tag are known only from the final tally.
TESTRUN_CASE(junit_reporter_writes_declaration_first_and_whole_document_last) {
  // Records calls instead of text, because this test is about when and in how many writes the
  // document goes out.
  RecordingOutput out;
  testrun::JunitReporter reporter(out);
  // The seed 99 is accepted but appears neither in the declaration nor in the document.
  reporter.run_start(4, 99);
  // No newline follows the declaration; the document continues on the same line.
  check_row("after run start", out.calls_text(),
            written_once_and_flushed(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
  // Drops the declaration's calls, so the next check can expect an empty record.
  out.calls.clear();

  // Neither the start nor the timeout notice leaves a trace, during the run or in the document.
  reporter.test_start(PLAIN_TEST);
  reporter.test_timeout(PLAIN_TEST);
  // Completion order, not registry order; the measured time whether or not the console shows it.
  reporter.test_result(Result{.descriptor = MARKUP_TEST,
                              .outcome = TestOutcome::Failed,
                              .measured_time = milliseconds(250),
                              .captured_output = "one\ntwo\n",
                              .failure = testrun::FailedCheck{{"a.cpp", 7, 3}, "wrong\nsum"}}
                           .record(),
                       RunTally{});
  // An ignored case has no measured time and gets time="0".
  reporter.test_result(Result{.descriptor = IGNORED_TEST, .outcome = TestOutcome::Ignored}.record(),
                       RunTally{});
  // This test passes and its output stays out of the document, since the tally given at the finish
  // does not ask for it.
  reporter.test_result(Result{.descriptor = PLAIN_TEST,
                              .exec_time = milliseconds(4),
                              .measured_time = milliseconds(4),
                              .captured_output = "hidden"}
                           .record(),
                       RunTally{});
  // Empty means that not even a flush was made.
  check_row("while tests run", out.calls_text(), "");

  // The document shows tests="4", the total, although only three results came in; the fourth case
  // was filtered out and has no element. The elapsed 3000 ms are not written anywhere.
  const RunTally tally = Counts{.total = 4,
                                .passed = 1,
                                .failed = 1,
                                .ignored = 1,
                                .filtered_out = 1,
                                .elapsed = milliseconds(3000)}
                             .tally();
  reporter.run_finish(tally);
  // Line breaks in the output are placed between CDATA sections as &#xA;. "one\ntwo\n" therefore
  // gives a section for "one", one for "two" and an empty one for what follows the last newline.
  // The failure's message is only the first line, "wrong", while its text starts with the position
  // and goes on to "sum". The 250 ms of the first case become 0.25, and elements stand in the
  // order the results arrived.
  check_row(
      "document", out.calls_text(),
      written_once_and_flushed(
          R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" )"
          R"(failures="1" tests="4" skipped="1" >)"
          R"(<testcase classname="names" name="a &amp; &lt;b&gt; &quot;c&quot;" time="0.25">)"
          R"(<failure message="wrong" type="assert">)"
          R"(<![CDATA[a.cpp:7:3: wrong]]>&#xA;<![CDATA[sum]]></failure>)"
          R"(<system-out><![CDATA[one]]>&#xA;<![CDATA[two]]>&#xA;<![CDATA[]]></system-out>)"
          R"(</testcase>)"
          R"(<testcase classname="main" name="slow &quot;case&quot;" time="0">)"
          R"(<skipped message="needs&#9;a network"/></testcase>)"
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0.004"/>)"
          R"(<system-out/><system-err/></testsuite></testsuites>)"
          "\n"));

  // The stored results were written once; a later document starts from an empty list.
  out.calls.clear();
  // Called without another run_start, so this document has no XML declaration. With no results it
  // still closes with the empty system-out and system-err elements.
  reporter.run_finish(Counts{}.tally());
  check_row(
      "second document", out.calls_text(),
      written_once_and_flushed(
          R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" )"
          R"(failures="0" tests="0" skipped="0" ><system-out/><system-err/></testsuite></testsuites>)"
          "\n"));
}

// After a crash or an exit ended the run, the cases it never started are skipped elements of
// their own, named by the class-name rule, and counted in skipped, as the ignored case that was
// reported is: every case counted in tests has its element.
TESTRUN_CASE(junit_reporter_gives_each_case_not_run_an_element) {
  testrun::StringOutput out;
  testrun::JunitReporter reporter(out);
  // Four cases are announced: the two reported below and the two that never start.
  reporter.run_start(4, std::nullopt);
  reporter.test_result(Result{.descriptor = IGNORED_TEST, .outcome = TestOutcome::Ignored}.record(),
                       RunTally{});
  // A crash arrives as a failure with a message. Its failure element holds that message as an
  // attribute and has no text.
  reporter.test_result(Result{.descriptor = PLAIN_TEST,
                              .outcome = TestOutcome::FailedWithMessage,
                              .message = "the test crashed: aborted (SIGABRT)"}
                           .record(),
                       RunTally{});
  // Their elements are expected in this order, after those of the reported results.
  const std::array<const TestDescriptor*, 2> never_started{&MARKUP_TEST, &IGNORED_WITHOUT_MESSAGE};
  RunTally tally = Counts{.total = 4, .failed = 1, .ignored = 1}.tally();
  // The count and the list are set together and have to agree: the count goes into skipped, which
  // is 1 ignored plus 2 not run, so 3, and the list supplies the elements. With the one failure
  // that makes the 4 of tests.
  tally.not_run = never_started.size();
  tally.not_run_tests = never_started;
  reporter.run_finish(tally);
  // The literal with the crash message uses the delimiter x because its text contains a closing
  // parenthesis followed by a quote, which would end a plain raw literal too early. Both cases
  // that never started get the same fixed reason and time="0", although one of them is itself
  // marked as ignored.
  check_row(
      "document", out.text(),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" )"
      R"(id="0" errors="0" failures="1" tests="4" skipped="3" >)"
      R"(<testcase classname="main" name="slow &quot;case&quot;" time="0">)"
      R"(<skipped message="needs&#9;a network"/></testcase>)"
      R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
      R"x(<failure message="the test crashed: aborted (SIGABRT)" type="assert"/></testcase>)x"
      R"(<testcase classname="names" name="a &amp; &lt;b&gt; &quot;c&quot;" time="0">)"
      R"(<skipped message="not run: the run ended early"/></testcase>)"
      R"(<testcase classname="integration" name="later" time="0">)"
      R"(<skipped message="not run: the run ended early"/></testcase>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
}

// The option is given only at the finish. The result comes in with a default tally that does not
// ask for output, so the reporter has to keep a passing test's output until the run ends and
// decide then.
TESTRUN_CASE(junit_reporter_shows_passing_output_only_under_show_output) {
  struct Row {
    std::string_view label;
    bool show_output;
    // Just the element that differs between the rows; the check wraps it in the rest of the
    // document.
    std::string_view testcase;
  };
  const std::array rows{
      Row{"output not shown", false,
          R"(<testcase classname="integration" name="later" time="0"/>)"},
      Row{"output shown", true,
          R"(<testcase classname="integration" name="later" time="0"><system-out><![CDATA[said]]></system-out></testcase>)"},
  };
  for (const Row& row : rows) {
    testrun::StringOutput out;
    testrun::JunitReporter reporter(out);
    reporter.run_start(1, std::nullopt);
    // The descriptor is marked as ignored, but the outcome is left at Ok, so the case is written
    // as passed and may show output.
    reporter.test_result(
        Result{.descriptor = IGNORED_WITHOUT_MESSAGE, .captured_output = "said"}.record(),
        RunTally{});
    reporter.run_finish(Counts{.total = 1, .passed = 1, .display_output = row.show_output}.tally());
    check_row(
        row.label, out.text(),
        R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" )"
        R"(id="0" errors="0" failures="0" tests="1" skipped="0" >)" +
            std::string(row.testcase) + "<system-out/><system-err/></testsuite></testsuites>\n");
  }
}

// Checks the element of one stored result without a reporter around it, so a row compares that
// element alone and no tally is needed. The outcome picks between a bare element, failure and
// skipped; output and failed tries then add their own children.
TESTRUN_CASE(junit_testcase_element_depends_on_outcome_and_output) {
  struct Row {
    std::string_view label;
    // The form in which the reporter keeps a result. Unlike Result above it has a single duration
    // and a list of failed checks, so one test can report several.
    testrun::StoredResult result;
    // Matters for passed tests only: a failed one shows its output either way, and one that was
    // ignored or ran out of time leaves it out even when this is true.
    bool show_output;
    std::string_view element;
  };
  // CDATA cannot contain its own end mark, so "a]]>b" is cut inside the mark: one section ends
  // after "a]]" and the next begins with ">b". "<?x" is likewise cut between "<" and "?". Times
  // are written in seconds without trailing zeros: 1500 ms is 1.5 and a single nanosecond is
  // 0.000000001. In attributes a newline becomes &#10; and a tab &#9;, whereas line breaks in
  // element text stand between the sections as &#xA;.
  const std::array rows{
      Row{"passed",
          {.descriptor = PLAIN_TEST, .duration = milliseconds(1500)},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="1.5"/>)"},
      Row{"passed with output, not shown",
          {.descriptor = PLAIN_TEST, .captured_output = testrun::CapturedOutput("x")},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0"/>)"},
      Row{"passed with output, shown",
          {.descriptor = PLAIN_TEST, .captured_output = testrun::CapturedOutput("a]]>b")},
          true,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<system-out><![CDATA[a]]]]><![CDATA[>b]]></system-out></testcase>)"},
      Row{"passed without output, shown",
          {.descriptor = PLAIN_TEST},
          true,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0"/>)"},
      Row{"failed without output: the failure's first line as message, all of it as text",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .duration = std::chrono::nanoseconds{1},
           .failed_checks = {MULTI_LINE_FAILURE}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0.000000001">)"
          R"(<failure message="assertion `left == right` failed" type="assert">)"
          R"(<![CDATA[a.cpp:7:3: assertion `left == right` failed]]>&#xA;<![CDATA[  left: 1]]>&#xA;)"
          R"(<![CDATA[ right: <2>]]></failure></testcase>)"},
      Row{"failed with output, shown whatever the option",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .captured_output = testrun::CapturedOutput("<?x"),
           .failed_checks = {testrun::FailedCheck{{"a.cpp", 3, 5}, "assertion failed: x < 2"}}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="assertion failed: x &lt; 2" type="assert">)"
          R"(<![CDATA[a.cpp:3:5: assertion failed: x < 2]]></failure>)"
          R"(<system-out><![CDATA[<]]><![CDATA[?x]]></system-out></testcase>)"},
      Row{"failed with an empty failure message",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .failed_checks = {testrun::FailedCheck{{"a.cpp", 3, 5}, ""}}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="" type="assert"><![CDATA[a.cpp:3:5: ]]></failure></testcase>)"},
      Row{"failed with a message",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::FailedWithMessage,
           .message = "panicked after reporting success"},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="panicked after reporting success" type="assert"/></testcase>)"},
      Row{"failed with a multi-line message and output",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::FailedWithMessage,
           .message = "expected \"a\"\n found <b> & c",
           .captured_output = testrun::CapturedOutput("out\n")},
          true,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="expected &quot;a&quot;&#10; found &lt;b&gt; &amp; c" type="assert"/>)"
          R"(<system-out><![CDATA[out]]>&#xA;<![CDATA[]]></system-out></testcase>)"},
      Row{"time limit exceeded leaves the output out",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::TimeLimitExceeded,
           .duration = milliseconds(1000),
           .captured_output = testrun::CapturedOutput("slow")},
          true,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="1">)"
          R"(<failure type="timeout"/></testcase>)"},
      Row{"passed after failed tries: one flaky failure per try, then the output",
          {.descriptor = PLAIN_TEST,
           .captured_output = testrun::CapturedOutput("last"),
           .failed_tries = {FAILED_CHECK_TRY, TWO_CHECKS_TRY, TIMED_OUT_TRY}},
          true,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<flakyFailure message="assertion failed: x &lt; 2" type="assert">)"
          R"(<![CDATA[a.cpp:3:5: assertion failed: x < 2]]></flakyFailure>)"
          R"(<flakyFailure message="first &amp; &lt;one&gt;" type="assert">)"
          R"(<![CDATA[a.cpp:4:1: first & <one>]]>&#xA;<![CDATA[b.cpp:5:2: second]]></flakyFailure>)"
          R"(<flakyFailure message="time limit exceeded" type="timeout"/>)"
          R"(<system-out><![CDATA[last]]></system-out></testcase>)"},
      Row{"failed every try: the count ends the text",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .failed_checks = {MULTI_LINE_FAILURE},
           .failed_tries = {FAILED_CHECK_TRY, FAILED_CHECK_TRY}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="assertion `left == right` failed" type="assert">)"
          R"(<![CDATA[a.cpp:7:3: assertion `left == right` failed]]>&#xA;<![CDATA[  left: 1]]>&#xA;)"
          R"(<![CDATA[ right: <2>]]>&#xA;<![CDATA[failed 3 of 3 tries]]></failure></testcase>)"},
      Row{"failed checks with a multi-line first one: its first line as message",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .failed_checks = {MULTI_LINE_FAILURE, {{"b.cpp", 5, 2}, "second"}}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="assertion `left == right` failed" type="assert">)"
          R"(<![CDATA[a.cpp:7:3: assertion `left == right` failed]]>&#xA;<![CDATA[  left: 1]]>&#xA;)"
          R"(<![CDATA[ right: <2>]]>&#xA;<![CDATA[b.cpp:5:2: second]]></failure></testcase>)"},
      Row{"passed after a try with a multi-line failure",
          {.descriptor = PLAIN_TEST, .failed_tries = {testrun::FailedTry{{MULTI_LINE_FAILURE}}}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<flakyFailure message="assertion `left == right` failed" type="assert">)"
          R"(<![CDATA[a.cpp:7:3: assertion `left == right` failed]]>&#xA;<![CDATA[  left: 1]]>&#xA;)"
          R"(<![CDATA[ right: <2>]]></flakyFailure></testcase>)"},
      Row{"failed checks every try: the count ends the list",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Failed,
           .failed_checks = TWO_CHECKS_TRY.failures,
           .failed_tries = {TWO_CHECKS_TRY}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="first &amp; &lt;one&gt;" type="assert">)"
          R"(<![CDATA[a.cpp:4:1: first & <one>]]>&#xA;<![CDATA[b.cpp:5:2: second]]>&#xA;)"
          R"(<![CDATA[failed 2 of 2 tries]]></failure></testcase>)"},
      Row{"time limit exceeded every try",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::TimeLimitExceeded,
           .failed_tries = {TIMED_OUT_TRY, TIMED_OUT_TRY}},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0">)"
          R"(<failure message="failed 3 of 3 tries" type="timeout"/></testcase>)"},
      Row{"ignored: skipped with its reason, never with output",
          {.descriptor = IGNORED_TEST,
           .outcome = TestOutcome::Ignored,
           .captured_output = testrun::CapturedOutput("x")},
          true,
          R"(<testcase classname="main" name="slow &quot;case&quot;" time="0">)"
          R"(<skipped message="needs&#9;a network"/></testcase>)"},
      Row{"ignored without a reason",
          {.descriptor = IGNORED_WITHOUT_MESSAGE, .outcome = TestOutcome::Ignored},
          false,
          R"(<testcase classname="integration" name="later" time="0"><skipped/></testcase>)"},
      Row{"skipped as it ran, with its reason and time",
          {.descriptor = PLAIN_TEST,
           .outcome = TestOutcome::Skipped,
           .message = "no network",
           .duration = milliseconds(3)},
          false,
          R"(<testcase classname="integration" name="dashboard_projection_maps_snapshot_fields" time="0.003">)"
          R"(<skipped message="no network"/></testcase>)"},
      Row{"unit test without a path",
          {.descriptor = IGNORED_TEST, .duration = milliseconds(20)},
          false,
          R"(<testcase classname="main" name="slow &quot;case&quot;" time="0.02"/>)"},
  };
  // The rows with repeated tries differ in where the count goes: after failed checks it is the
  // last section of the failure's text, while a timeout, which has no text, carries it as the
  // message attribute. A passed test gets no count but one flakyFailure for each failed try, in
  // the order of the tries and ahead of the output.
  for (const Row& row : rows) {
    // Elements are compared as exact text, so the order of attributes and the choice between a
    // self-closing and an open tag are fixed as well.
    check_row(row.label, testrun::junit_testcase_element(row.result, row.show_output), row.element);
  }
}
