// Pure rules of the run: how a case's end, or the status its body returns, becomes its outcome,
// and how a result is counted and logged.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/judgement.hpp"
#include "model/tally.hpp"
#include "output/output_stream.hpp"
#include "reports/reporter.hpp"
#include "row_check.hpp"
#include "run/case_runner.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/table.hpp"
#include "text/chunked_bytes.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using testrun::BodyEnd;
using testrun::BodyOutcome;
using testrun::ShouldPanicMode;
using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestOutcome;

// There is no default branch, so a compiler that checks switches can point out an outcome added
// later. The `?` is for a value outside the listed ones.
std::string outcome_name(TestOutcome outcome) {
  switch (outcome) {
    case TestOutcome::Ok:
      return "Ok";
    case TestOutcome::Failed:
      return "Failed";
    case TestOutcome::FailedWithMessage:
      return "FailedWithMessage";
    case TestOutcome::Ignored:
      return "Ignored";
    case TestOutcome::TimeLimitExceeded:
      return "TimeLimitExceeded";
    case TestOutcome::Skipped:
      return "Skipped";
  }
  return "?";
}

// The position 7:6 comes back in the message of a case that did not panic, and the kind picks the
// time thresholds that judge_outcome compares with. Both arguments after the first have defaults
// because few rows depend on them.
TestDescriptor described(testrun::ShouldPanic should_panic, TestKind kind = TestKind::integration,
                         std::string_view source_path = "src/cases.cpp") {
  return TestDescriptor{.name = "a_case",
                        .source_path = source_path,
                        .start_line = 7,
                        .start_col = 6,
                        .end_line = 7,
                        .end_col = 12,
                        .should_panic = should_panic,
                        .kind = kind};
}

testrun::TimeOptions enforced(bool enforce) {
  testrun::TimeOptions options;
  options.enforce = enforce;
  // Only the unit thresholds are set, to 20 ms for a warning and 40 ms as critical. The other
  // kinds keep what a new TimeOptions holds, and the rows for them depend on those values.
  options.unit = {milliseconds(20), milliseconds(40)};
  return options;
}

}  // namespace

TESTRUN_CASE(judge_outcome_follows_should_panic_and_time_limits) {
  const testrun::ShouldPanic no{};
  const testrun::ShouldPanic yes{ShouldPanicMode::yes};
  // The result keeps a view of the text, so the callers pass literals, which outlive the table.
  const auto expecting = [](std::string_view text) {
    return testrun::ShouldPanic{ShouldPanicMode::yes_with_message, text};
  };
  const BodyOutcome completed{};
  const auto failed = [](std::string text) { return BodyOutcome{BodyEnd::failed, text}; };
  // For a thrown value that has no message, the text field holds the name of its type, which the
  // message then shows in backquotes.
  const BodyOutcome thrown_value{BodyEnd::failed_without_text, "fixture::NotAnError"};

  struct Row {
    std::string_view label;
    TestDescriptor test;
    BodyOutcome body;
    // Left empty together with the options in the rows that are about panics alone, so that no
    // limit applies to them.
    std::optional<nanoseconds> exec_time;
    std::optional<testrun::TimeOptions> time_options;
    std::string_view expected;  // "{outcome}" or "{outcome}: {message}"
  };
  // The end of the body is judged first, and time can only turn a success into TimeLimitExceeded.
  // An expected panic after 5 s counts as a success and then runs over the limit, while a plain
  // failure or a missed panic keeps its own outcome and message. A critical threshold is passed by
  // reaching it: 1000 ms is too long, 999,999,999 ns is not.
  const std::vector<Row> rows{
      {"passes", described(no), completed, {}, {}, "Ok"},
      {"fails", described(no), failed("boom"), {}, {}, "Failed"},
      {"expected failure happens", described(yes), failed("boom"), {}, {}, "Ok"},
      {"expected failure without text", described(yes), thrown_value, {}, {}, "Ok"},
      {"expected text found",
       described(expecting("divide")),
       failed("divide by zero"),
       {},
       {},
       "Ok"},
      {"expected text is the whole message", described(expecting("x")), failed("x"), {}, {}, "Ok"},
      {"expected text missing",
       described(expecting("overflow")),
       failed("assertion failed: 1 > 2"),
       {},
       {},
       "FailedWithMessage: panic did not contain expected string\n"
       "      panic message: \"assertion failed: 1 > 2\"\n"
       " expected substring: \"overflow\""},
      {"both texts quoted with escapes",
       described(expecting("a\"b")),
       failed("line\nnext"),
       {},
       {},
       "FailedWithMessage: panic did not contain expected string\n"
       "      panic message: \"line\\nnext\"\n"
       " expected substring: \"a\\\"b\""},
      {"matching is case-sensitive",
       described(expecting("Divide")),
       failed("divide"),
       {},
       {},
       "FailedWithMessage: panic did not contain expected string\n"
       "      panic message: \"divide\"\n"
       " expected substring: \"Divide\""},
      {"failure without text",
       described(expecting("boom")),
       thrown_value,
       {},
       {},
       "FailedWithMessage: expected panic with string value,\n"
       " found non-string value: `fixture::NotAnError`\n"
       "     expected substring: \"boom\""},
      {"did not fail, with position",
       described(yes),
       completed,
       {},
       {},
       "FailedWithMessage: test did not panic as expected at src/cases.cpp:7:6"},
      {"did not fail, expected text, no source path",
       described(expecting("boom"), TestKind::integration, ""),
       completed,
       {},
       {},
       "FailedWithMessage: test did not panic as expected"},
      {"reaches critical time", described(no), completed, milliseconds(1000), enforced(true),
       "TimeLimitExceeded"},
      {"just under critical time", described(no), completed, nanoseconds(999'999'999),
       enforced(true), "Ok"},
      {"times reported, not enforced", described(no), completed, seconds(30), enforced(false),
       "Ok"},
      {"unit thresholds from the options", described(no, TestKind::unit), completed,
       milliseconds(40), enforced(true), "TimeLimitExceeded"},
      {"doc thresholds", described(no, TestKind::doc), completed, milliseconds(999), enforced(true),
       "Ok"},
      {"unknown kind under 120 s", described(no, TestKind::unknown), completed, seconds(119),
       enforced(true), "Ok"},
      {"unknown kind at 120 s", described(no, TestKind::unknown), completed, seconds(120),
       enforced(true), "TimeLimitExceeded"},
      {"slow failure stays a failure", described(no), failed("boom"), seconds(5), enforced(true),
       "Failed"},
      {"slow expected failure", described(yes), failed("boom"), seconds(5), enforced(true),
       "TimeLimitExceeded"},
      {"slow missed expectation keeps its message", described(yes), completed, seconds(5),
       enforced(true), "FailedWithMessage: test did not panic as expected at src/cases.cpp:7:6"},
  };
  for (const Row& row : rows) {
    const testrun::Judgement judgement =
        testrun::judge_outcome(row.test, row.body, row.exec_time, row.time_options);
    std::string actual = outcome_name(judgement.outcome);
    // An outcome without a message stands alone, so a row that expects just `Ok` also checks that
    // the message is empty.
    if (!judgement.message.empty()) {
      actual += ": " + judgement.message;
    }
    check_row(row.label, actual, row.expected);
  }
}

TESTRUN_CASE(log_lines_name_the_outcome_and_time) {
  // Builds a result with the fields that the log line depends on. The reason for ignoring a case
  // is set on the descriptor and the message of a failure on the result, so the two have separate
  // parameters.
  const auto completed = [](TestOutcome outcome, std::string message,
                            std::optional<nanoseconds> time,
                            std::optional<std::string_view> ignore_message = std::nullopt) {
    testrun::CaseResult result;
    result.descriptor = described({});
    result.descriptor.ignore_message = ignore_message;
    result.outcome = outcome;
    result.message = std::move(message);
    result.exec_time = time;
    return result;
  };
  struct Row {
    std::string_view label;
    testrun::CaseResult result;
    std::string_view expected;
  };
  // The time is given in seconds with three decimals, so 700 ms reads `<0.700s>`, and is left out
  // when none was measured. The message comes before the name, and a case over its limit has fixed
  // words in that place.
  const std::vector<Row> rows{
      {"ok", completed(TestOutcome::Ok, "", std::nullopt), "ok a_case\n"},
      {"ok with time", completed(TestOutcome::Ok, "", milliseconds(700)), "ok a_case <0.700s>\n"},
      {"failed", completed(TestOutcome::Failed, "", std::nullopt), "failed a_case\n"},
      {"failed with message", completed(TestOutcome::FailedWithMessage, "did not fail", {}),
       "failed: did not fail a_case\n"},
      {"ignored", completed(TestOutcome::Ignored, "", std::nullopt), "ignored a_case\n"},
      {"ignored with message", completed(TestOutcome::Ignored, "", std::nullopt, "slow"),
       "ignored: slow a_case\n"},
      {"time limit", completed(TestOutcome::TimeLimitExceeded, "", milliseconds(1100)),
       "failed (time limit exceeded) a_case <1.100s>\n"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::log_line(row.result), row.expected);
  }
}

TESTRUN_CASE(record_result_counts_and_files_each_outcome) {
  struct Row {
    std::string_view label;
    TestOutcome outcome;
    // A measured benchmark that ends in Ok is counted as measured and not as passed, but is listed
    // with the successes all the same.
    bool measured;
    bool show_output;
    std::string_view expected;  // counts p/f/i/m, then the list it went to and its output
  };
  // Successes are kept only for --show-output, which lists them.
  const std::vector<Row> rows{
      {"ok", TestOutcome::Ok, false, true, "1/0/0/0 successes \"out\""},
      {"ok, output not shown", TestOutcome::Ok, false, false, "1/0/0/0"},
      {"measured benchmark", TestOutcome::Ok, true, true, "0/0/0/1 successes \"out\""},
      {"measured benchmark, output not shown", TestOutcome::Ok, true, false, "0/0/0/1"},
      {"failed", TestOutcome::Failed, false, false, "0/1/0/0 failures \"out\""},
      {"failed with message", TestOutcome::FailedWithMessage, false, false,
       "0/1/0/0 failures \"outnote: why\""},
      {"ignored", TestOutcome::Ignored, false, false, "0/0/1/0 ignores \"out\""},
      {"time limit", TestOutcome::TimeLimitExceeded, false, false, "0/1/0/0 time_failures \"out\""},
  };
  for (const Row& row : rows) {
    // A new tally for each row, so the counts show the effect of one result.
    testrun::RunTally tally;
    // Has to be set before the result is recorded, since it decides whether a success is kept.
    tally.display_output = row.show_output;
    testrun::CaseResult result;
    result.descriptor = described({});
    result.outcome = row.outcome;
    // Set for every outcome, although only FailedWithMessage should carry it on: a note added to
    // another outcome would show up in its row.
    result.message = "why";
    // The text has no line break at its end, so a note follows it directly, as in `outnote: why`.
    result.captured_output = testrun::CapturedOutput("out");
    testrun::record_result(tally, result, row.measured);
    std::string actual = std::to_string(tally.passed) + "/" + std::to_string(tally.failed) + "/" +
                         std::to_string(tally.ignored) + "/" + std::to_string(tally.measured);
    // All four lists are searched, not just the expected one, so a result that is filed twice or
    // in the wrong list changes the text compared below.
    const std::vector<std::pair<std::string_view, const std::vector<testrun::TallyEntry>*>> lists{
        {"successes", &tally.successes},
        {"failures", &tally.failures},
        {"ignores", &tally.ignores},
        {"time_failures", &tally.time_failures}};
    for (const auto& [name, list] : lists) {
      for (const testrun::TallyEntry& entry : *list) {
        actual += " " + std::string(name) + " " +
                  testrun::quoted(entry.captured_output.bytes().joined() + entry.note);
        check_row(row.label, entry.descriptor.name, "a_case");
      }
    }
    check_row(row.label, actual, row.expected);
  }
}

TESTRUN_CASE(record_result_keeps_report_order) {
  testrun::RunTally tally;
  // The names are out of alphabetical order on purpose of the check: a sorted list would give
  // `abc` and a reversed one `cab`.
  for (std::string_view name : {"b", "a", "c"}) {
    testrun::CaseResult result;
    result.descriptor.name = name;
    result.outcome = TestOutcome::Failed;
    testrun::record_result(tally, result, false);
  }
  std::string order;
  for (const testrun::TallyEntry& entry : tally.failures) {
    order += entry.descriptor.name;
  }
  check_row("failures in report order", order, "bac");
}

TESTRUN_CASE(status_to_result_fails_on_non_zero_status) {
  struct Row {
    int status;
    // Nullopt stands for a passed test, otherwise this is the whole failure text.
    std::optional<std::string> expected;
  };
  // Any status but 0 is a failure, negative ones too, and the number is written with its sign.
  const std::vector<Row> rows{
      {0, std::nullopt},
      {3,
       "the test returned a termination value with a non-zero status code (3) which indicates a "
       "failure"},
      {-1,
       "the test returned a termination value with a non-zero status code (-1) which indicates "
       "a failure"},
  };
  for (const Row& row : rows) {
    TESTRUN_ASSERT_EQ(testrun::status_to_result(row.status).failure, row.expected);
  }
}
