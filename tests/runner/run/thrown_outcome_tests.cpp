// How what a case threw is told: the message of a body that ended by a thrown value, and the
// account of the crash when std::terminate is called while a value is thrown (on a thread the
// case started, or out of a noexcept function).
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "row_check.hpp"
#include "run/thrown_outcome.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/table.hpp"
#include "testrun/testrun.hpp"

namespace fixture {

// Sits in a named namespace, so that the type name in the messages reads `fixture::NotAnError`. It
// derives from nothing and holds no text, so its type is all there is to tell.
struct NotAnError {};

}  // namespace fixture

namespace {

using testrun::BodyEnd;

const testrun::TestDescriptor THE_CASE{
    .name = "the_case", .source_path = "tests/cart_tests.cpp", .start_line = 7, .start_col = 1};

constexpr testrun::SourcePosition CHECK_AT{"tests/cart_tests.cpp", 12, 5};

// One thrown value and the two accounts expected of it. Both accounts come from the same throw_it,
// which is called twice, so it must throw an equal value each time.
struct Row {
  std::string_view label;
  std::function<void()> throw_it;
  BodyEnd end;
  std::string_view message;     // report_message, or the reason of a skip
  std::string_view terminated;  // terminate_description
};

testrun::BodyOutcome outcome_of(const std::function<void()>& throw_it) {
  try {
    throw_it();
  } catch (...) {
    // Takes only the case as an argument: the value is reached as the exception being handled, so
    // the call has to be made inside the handler.
    return testrun::outcome_of_thrown_value(THE_CASE);
  }
  // Reached only when throw_it returns normally. It stands after the handler, because inside the
  // try block whatever it threw would be caught and told as the row's own value.
  testrun::fail_check("nothing was thrown", testrun::SourcePosition::current());
}

std::string terminated_by(const std::function<void()>& throw_it) {
  try {
    throw_it();
  } catch (...) {
    // Called here in place of a real std::terminate, which would end the test program. The
    // exception is still being handled, so the description can find it without an argument.
    return testrun::terminate_description();
  }
  testrun::fail_check("nothing was thrown", testrun::SourcePosition::current());
}

}  // namespace

TESTRUN_CASE(thrown_values_are_told_with_what_they_carry) {
  // Static, so that the lambda below can name it without a capture and the thrown pointer still
  // points at live characters once the lambda has ended.
  static const char disk_full[] = "disk full";
  const std::vector<Row> rows{
      {"a failed check",
       [] {
         throw testrun::CheckFailure{"assertion failed: ok", CHECK_AT};
       },
       BodyEnd::failed, "assertion failed: ok",
       "std::terminate called after a failed check at tests/cart_tests.cpp:12:5: assertion "
       "failed: ok"},
      {"a failed check of several lines",
       [] {
         throw testrun::CheckFailure{"assertion `left == right` failed\n  left: 1\n right: 2",
                                     CHECK_AT};
       },
       BodyEnd::failed, "assertion `left == right` failed\n  left: 1\n right: 2",
       "std::terminate called after a failed check at tests/cart_tests.cpp:12:5: assertion "
       "`left == right` failed\n  left: 1\n right: 2"},
      {"a skip", [] { testrun::skip("no feed"); }, BodyEnd::skipped, "no feed",
       "std::terminate called after testrun::skip(\"no feed\"), which skips a test only from "
       "the test's own thread"},
      {"a std::exception", [] { throw std::runtime_error("full"); }, BodyEnd::failed, "full",
       "std::terminate called after an uncaught exception: full"},
      {"a number", [] { throw 42; }, BodyEnd::failed_without_text,
       "the test threw `int` with the value 42",
       "std::terminate called after an uncaught exception of type `int` with the value 42"},
      {"a C string", [] { throw disk_full + 0; }, BodyEnd::failed_without_text,
       "the test threw `char const*` with the value \"disk full\"",
       "std::terminate called after an uncaught exception of type `char const*` with the value "
       "\"disk full\""},
      {"a std::string", [] { throw std::string("disk full"); }, BodyEnd::failed_without_text,
       "the test threw `std::string` with the value \"disk full\"",
       "std::terminate called after an uncaught exception of type `std::string` with the value "
       "\"disk full\""},
      {"a class without text", [] { throw fixture::NotAnError{}; }, BodyEnd::failed_without_text,
       "the test threw a value of type `fixture::NotAnError`, which carries no text",
       "std::terminate called after an uncaught exception of type `fixture::NotAnError`"},
  };
  // The rows fall into three ends: a failed check or std::exception gives its own text, a skip
  // gives its reason, and other values are told by type, with the value where it can be shown.
  for (const Row& row : rows) {
    const testrun::BodyOutcome outcome = outcome_of(row.throw_it);
    TESTRUN_CAPTURE(row.label);
    TESTRUN_EXPECT_EQ(static_cast<int>(outcome.end), static_cast<int>(row.end));
    // A skip is compared by its bare reason, "no feed", taken straight from the outcome; the other
    // ends go through report_message, which gives the sentence about the type for a value without
    // text of its own.
    const std::string message =
        row.end == BodyEnd::skipped ? outcome.text : testrun::report_message(outcome);
    check_row("message", message, row.message);
    check_row("terminated", terminated_by(row.throw_it), row.terminated);
  }
}

// Runs outside any handler, so there is no current exception to describe and the account stops
// after its opening words.
TESTRUN_CASE(terminate_without_a_thrown_value_says_only_that) {
  check_row("terminated", testrun::terminate_description(), "std::terminate called");
}
