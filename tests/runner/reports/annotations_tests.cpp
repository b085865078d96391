// The workflow command that marks a failed case for GitHub Actions: which position and message
// each kind of failure gives, and the escapes of the message and of the property values.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/annotations.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::CaseResult;
using testrun::FailedCheck;
using testrun::TestDescriptor;
using testrun::TestOutcome;

const TestDescriptor CASE{.name = "cart::adds_lines",
                          .source_path = "tests/cart_tests.cpp",
                          .start_line = 7,
                          .start_col = 1};

// Leaves message, failure and failed_checks at their defaults, so a row adds just the field it is
// about. Used bare with Failed or TimeLimitExceeded, it brings out the fallback texts `test
// failed` and `time limit exceeded`.
CaseResult result_of(TestOutcome outcome, const TestDescriptor& test = CASE) {
  return CaseResult{.descriptor = test, .outcome = outcome};
}

// The check's own position goes into the result beside the descriptor's. The row with a path full
// of separators tells them apart: the descriptor says p.cpp, but the expected file is the one from
// the check.
CaseResult ended_at(FailedCheck failure, const TestDescriptor& test = CASE) {
  CaseResult result = result_of(TestOutcome::Failed, test);
  result.failure = std::move(failure);
  return result;
}

// Sets no check position, so the failed rows built here expect the 7:1 of CASE.
CaseResult with_message(TestOutcome outcome, std::string message) {
  CaseResult result = result_of(outcome);
  result.message = std::move(message);
  return result;
}

// 1 << 20 is 1,048,576 characters, enough to show a cap on the message length if one were applied.
const std::string MEGABYTE(1 << 20, 'x');

}  // namespace

TESTRUN_CASE(failure_annotation_names_the_position_and_first_line_of_each_failure) {
  struct Row {
    std::string label;
    CaseResult result;
    std::string expected;
  };
  CaseResult went_on = result_of(TestOutcome::Failed);
  went_on.failed_checks = {
      FailedCheck{{"tests/cart_tests.cpp", 9, 3}, "assertion `left == right` failed\n  left: 2"},
      FailedCheck{{"tests/cart_tests.cpp", 10, 3}, "second"}};
  const std::vector<Row> rows{
      {"a failed assertion, at its check",
       ended_at({{"tests/cart_tests.cpp", 12, 5},
                 "assertion `left == right` failed\n  left: 2\n right: 3"}),
       "::error file=tests/cart_tests.cpp,line=12,col=5,title=cart%3A%3Aadds_lines::assertion "
       "`left == right` failed\n"},
      {"failed expectations, at the first", went_on,
       "::error file=tests/cart_tests.cpp,line=9,col=3,title=cart%3A%3Aadds_lines::assertion "
       "`left == right` failed\n"},
      {"an exception, at the case", ended_at({{"tests/cart_tests.cpp", 7, 1}, "disk on fire"}),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::disk on "
       "fire\n"},
      {"Failed with nothing to tell, at the case", result_of(TestOutcome::Failed),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::test "
       "failed\n"},
      {"a crash's message, at the case",
       with_message(TestOutcome::FailedWithMessage,
                    "the test crashed: segmentation fault (SIGSEGV)"),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::the test "
       "crashed: segmentation fault (SIGSEGV)\n"},
      {"an empty message", with_message(TestOutcome::FailedWithMessage, ""),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::test "
       "failed\n"},
      {"a message whose first line is empty",
       with_message(TestOutcome::FailedWithMessage, "\nsecond line"),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::test "
       "failed\n"},
      {"a time limit", result_of(TestOutcome::TimeLimitExceeded),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::time limit "
       "exceeded\n"},
      {"%, colon and comma in the message; cut at CR LF",
       with_message(TestOutcome::FailedWithMessage, "100% sure: a, b\r\n::error title=forged::x"),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::100%25 "
       "sure: a, b\n"},
      {"cut at a lone CR", with_message(TestOutcome::FailedWithMessage, "first\rsecond"),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::first\n"},
      {"a name and a path full of separators",
       ended_at({{"C:\\src\\a,b:c%.cpp", 3, 2}, "m"},
                TestDescriptor{.name = "sizes::{1, 2}::100%\r\n::x", .source_path = "p.cpp"}),
       "::error file=C%3A\\src\\a%2Cb%3Ac%25.cpp,line=3,col=2,title=sizes%3A%3A{1%2C "
       "2}%3A%3A100%25%0D%0A%3A%3Ax::m\n"},
      {"no position known",
       ended_at({{"", 0, 0}, "gone"}, TestDescriptor{.name = "table_row", .source_path = ""}),
       "::error title=table_row::gone\n"},
      {"a line without a column", ended_at({{"a.cpp", 4, 0}, "m"}),
       "::error file=a.cpp,line=4,title=cart%3A%3Aadds_lines::m\n"},
      {"a 1 MB first line, kept whole",
       with_message(TestOutcome::FailedWithMessage, MEGABYTE + "\nrest"),
       "::error file=tests/cart_tests.cpp,line=7,col=1,title=cart%3A%3Aadds_lines::" + MEGABYTE +
           "\n"},
      {"a pass", result_of(TestOutcome::Ok), ""},
      {"an ignored case", with_message(TestOutcome::Ignored, "later"), ""},
      {"a skip", with_message(TestOutcome::Skipped, "no network"), ""},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::failure_annotation(row.result), row.expected);
  }
}

TESTRUN_CASE(annotation_escapes_keep_separators_out_of_values) {
  struct Row {
    std::string label;
    std::string text;
    std::string message;
    std::string property;
  };
  // Both forms escape percent, CR and LF; the property form adds colon and comma, which delimit
  // properties. Percent must be escaped first or in the same pass: done after the others it would
  // turn `%0D` into `%250D`, which the second row excludes. In the third row `%0A` in the input
  // grows to `%250A`, so it is read back as text and not as a line end.
  const std::vector<Row> rows{
      {"plain", "abc", "abc", "abc"},
      {"every escaped byte", "%\r\n:,", "%25%0D%0A:,", "%25%0D%0A%3A%2C"},
      {"an escape already written stays text", "%0A%3A", "%250A%253A", "%250A%253A"},
      {"bytes beyond ASCII as they are", "gr\xc3\xbc\xc3\x9f \xff", "gr\xc3\xbc\xc3\x9f \xff",
       "gr\xc3\xbc\xc3\x9f \xff"},
      {"empty", "", "", ""},
  };
  for (const Row& row : rows) {
    check_row(row.label + " (message)", testrun::escaped_annotation_message(row.text), row.message);
    check_row(row.label + " (property)", testrun::escaped_annotation_property(row.text),
              row.property);
  }
}
