// The checks that let a case go on, the predicates and the context of a failure: their
// messages, byte for byte, and where their failures go.
#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "check/failure_sink.hpp"
#include "row_check.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/testrun.hpp"

namespace {

// Runs the checks of the testrun library against a substitute sink and compares the text they
// produce with literals. A body given to failures_of reports into a RecordingSink, message_of
// narrows the result to a single text, and assertion_message instead catches the CheckFailure that
// an assertion throws. The table-driven cases run their lambdas while the vector of rows is being
// initialised and compare the results in a loop afterwards, outside the substitute sink. Expected
// texts contain the source spelling of macro arguments, so renaming a helper or rewording an
// expression inside a check changes the text to expect.
struct Recorded {
  std::string message;
  std::uint32_t line;

  // Lets whole vectors of records be compared at once, so message, line and order must agree
  // together.
  bool operator==(const Recorded&) const = default;
};

// Gives a record a printable form, for when a comparison of records fails and its two sides have
// to be shown.
std::ostream& operator<<(std::ostream& out, const Recorded& recorded) {
  return out << "line " << recorded.line << ": " << recorded.message;
}

// Takes the failures of the calling thread in place of the case's own sink.
class RecordingSink final : public testrun::FailureSink {
 public:
  void check_failed(std::string message, const testrun::SourcePosition& position) override {
    failures.push_back({std::move(message), position.line});
  }
  void tear_down_threw(std::string message) override { failures.push_back({message, 0}); }
  void body_threw() override {}

  // Kept in the order the checks reported, which the cases below rely on when they index it.
  std::vector<Recorded> failures;
};

// Runs the body with a fresh sink on the calling thread and returns a copy of what was recorded.
// With tearing_down set, assertions are recorded like expectations. If the body throws, as a
// failed assertion does otherwise, the exception leaves through here and the records are lost with
// the sink.
template <typename Body>
std::vector<Recorded> failures_of(Body body, bool tearing_down = false) {
  RecordingSink sink;
  sink.tearing_down = tearing_down;
  // Declared after the sink so that it is destroyed first; the sink is thus still alive for as
  // long as it is installed.
  const testrun::FailureSinkScope scope(sink);
  body();
  return sink.failures;
}

// The message of the one failure a body records.
template <typename Body>
std::string message_of(Body body) {
  const std::vector<Recorded> failures = failures_of(body);
  // Zero and several failures are both refused: front() needs an element, and a second failure
  // would otherwise go unnoticed. The substitute sink is gone by now, so this report goes to the
  // running case.
  if (failures.size() != 1) {
    testrun::fail_check("expected one failure, got " + std::to_string(failures.size()),
                        testrun::SourcePosition::current());
  }
  return failures.front().message;
}

// The message of an assertion that must end the case.
template <typename Check>
std::string assertion_message(Check check) {
  // Only CheckFailure is caught, so an unexpected exception of another type travels on to the
  // caller.
  try {
    check();
  } catch (const testrun::CheckFailure& failure) {
    return failure.message;
  }
  // Stands after the try block on purpose: inside it, the CheckFailure raised here would be caught
  // above and its text returned as if the assertion had produced it.
  testrun::fail_check("the assertion did not fail", testrun::SourcePosition::current());
}

// Supplies both outcomes for the throw checks: '7' returns 7, while 'x' throws
// std::invalid_argument with "not a digit: x". That text and the name of the function appear in
// expected messages.
int parse_digit(char c) {
  if (c < '0' || c > '9') {
    // The explicit std::string makes + append the character; with a bare literal it would move a
    // pointer by the character's value.
    throw std::invalid_argument(std::string("not a digit: ") + c);
  }
  return c - '0';
}

// Passed by name as a predicate that has no description of its own, so the message falls back on
// the identifier as written. For 4 the remainder is 0 and the check fails as its row needs.
bool is_odd(int value) {
  return value % 2 == 1;
}

// A range found through begin and end by argument-dependent lookup, without size().
struct Bins {
  std::array<int, 3> counts;
};

// Has to stay in the same namespace as Bins, along with end, or argument-dependent lookup would no
// longer find the pair.
const int* begin(const Bins& bins) {
  return bins.counts.data();
}

const int* end(const Bins& bins) {
  return bins.counts.data() + bins.counts.size();
}

// A value whose debug form fails an expectation of its own while the context is written.
struct Grumpy {};

// The expectation records its failure and returns, so the normal text is still written afterwards.
// That makes one value yield both a failure and a usable debug form.
std::ostream& operator<<(std::ostream& out, const Grumpy&) {
  TESTRUN_EXPECT_AS(false, "grumpy");
  return out << "Grumpy";
}

// A value whose debug form throws.
struct Unprintable {};

// Throws before writing anything, so a context line built from this value has no partial text to
// show.
std::ostream& operator<<(std::ostream&, const Unprintable&) {
  throw std::runtime_error("no form");
}

}  // namespace

TESTRUN_CASE(expectations_report_the_assertions_messages) {
  // The message is an owned string because message_of returns a temporary; the expected text can
  // be a view because it refers to a literal, which lives as long as the program.
  struct Row {
    std::string_view label;
    std::string message;
    std::string_view expected;
  };
  // A named string, so that joining it with a literal inside the check gives a text that exists
  // only at run time.
  const std::string note = "row 3";
  // Each row fails on purpose and exactly once, or message_of ends the case before any row is
  // compared. Boundary values are used where they tell operators apart: 2 < 2 must fail, whereas
  // <= needs 3 against 2. For the near row, |1.0 - 1.25| is 0.25, above the tolerance of 0.1.
  const std::vector<Row> rows{
      {"equal", message_of([] { TESTRUN_EXPECT_EQ(std::string("a"), "b"); }),
       "assertion `left == right` failed\n  left: \"a\"\n right: \"b\""},
      {"not equal", message_of([] { TESTRUN_EXPECT_NE(3, 3); }),
       "assertion `left != right` failed\n  left: 3\n right: 3"},
      {"less", message_of([] { TESTRUN_EXPECT_LT(2, 2); }),
       "assertion `left < right` failed\n  left: 2\n right: 2"},
      {"less or equal", message_of([] { TESTRUN_EXPECT_LE(3, 2); }),
       "assertion `left <= right` failed\n  left: 3\n right: 2"},
      {"greater", message_of([] { TESTRUN_EXPECT_GT(1, 2); }),
       "assertion `left > right` failed\n  left: 1\n right: 2"},
      {"greater or equal", message_of([] { TESTRUN_EXPECT_GE(1.5, 2.5); }),
       "assertion `left >= right` failed\n  left: 1.5\n right: 2.5"},
      {"near", message_of([] { TESTRUN_EXPECT_NEAR(1.0, 1.25, 0.1); }),
       "assertion `|left - right| <= tolerance` failed\n      left: 1\n     right: 1.25\n "
       "tolerance: 0.1"},
      {"truth", message_of([] { TESTRUN_EXPECT(1 + 1 == 3); }),
       "assertion failed: 1 + 1 == 3\n  left: 2\n right: 3"},
      {"truth of a plain value", message_of([] { TESTRUN_EXPECT(false); }),
       "assertion failed: false"},
      {"truth with a text made at run time",
       message_of([&] { TESTRUN_EXPECT_AS(false, note + " is short"); }),
       "assertion failed: row 3 is short"},
      {"truth with a string view",
       message_of([] { TESTRUN_EXPECT_AS(false, std::string_view("x")); }), "assertion failed: x"},
      {"throws, nothing thrown",
       message_of([] { TESTRUN_EXPECT_THROWS(parse_digit('7'), std::invalid_argument); }),
       "assertion failed: `parse_digit('7')` should throw `std::invalid_argument`, but nothing "
       "was thrown"},
      {"throws, another exception",
       message_of([] { TESTRUN_EXPECT_THROWS(parse_digit('x'), std::out_of_range); }),
       "assertion failed: `parse_digit('x')` should throw `std::out_of_range`, but it threw "
       "`std::invalid_argument` with what() \"not a digit: x\""},
      {"no throw", message_of([] { TESTRUN_EXPECT_NO_THROW(parse_digit('x')); }),
       "assertion failed: `parse_digit('x')` should not throw, but it threw "
       "`std::invalid_argument` with what() \"not a digit: x\""},
      {"that, a ready predicate",
       message_of([] { TESTRUN_EXPECT_THAT(std::string("MUG-1"), testrun::starts_with("SKU-")); }),
       "assertion `predicate(value)` failed\n     value: \"MUG-1\"\n predicate: "
       "starts_with(\"SKU-\")"},
      {"that, a lambda with captures written as it stands", message_of([&] {
         // Not constants, which a lambda would use without capturing them.
         int low = 1;
         int high = 5;
         // The comma in the capture list is not protected by parentheses, so the preprocessor
         // splits the argument there and the macro has to put the pieces together again. The
         // expected text repeats this spelling, spaces included. 7 lies above high, which is 5, so
         // the predicate returns false.
         TESTRUN_EXPECT_THAT(7, [low, high](int v) { return v >= low && v <= high; });
       }),
       "assertion `predicate(value)` failed\n     value: 7\n predicate: [low, high](int v) { "
       "return v >= low && v <= high; }"},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.message, row.expected);
  }
}

TESTRUN_CASE(an_assertion_ends_where_its_expectation_goes_on) {
  // The value is an empty vector, so this also fixes its debug form as [] in the message.
  check_row("assert that", assertion_message([] {
              TESTRUN_ASSERT_THAT(std::vector<int>{}, testrun::has_size(2));
            }),
            "assertion `predicate(value)` failed\n     value: []\n predicate: has_size(2)");
  check_row("assert as, a text made at run time", assertion_message([] {
              // The name is local to the lambda and gone when the text is compared, so the failure
              // must carry its own copy of the joined message.
              const std::string name = "mug";
              TESTRUN_ASSERT_AS(name.empty(), name + " has a name");
            }),
            "assertion failed: mug has a name");
  bool went_on = false;
  // Yields the line of the first expectation, two lines further down; the second follows directly
  // after it. Putting a line, even a comment, between here and those two checks breaks the
  // comparison of positions.
  const std::uint32_t first_line = __LINE__ + 2;
  const std::vector<Recorded> failures = failures_of([&] {
    TESTRUN_EXPECT_EQ(1, 2);
    TESTRUN_EXPECT(false);
    // Reached only if neither of the failed expectations threw; the flag is tested outside the
    // recording, where a failure counts for the case.
    went_on = true;
  });
  TESTRUN_ASSERT(went_on);
  check_row(
      "in order, each at its line", failures,
      std::vector<Recorded>{{"assertion `left == right` failed\n  left: 1\n right: 2", first_line},
                            {"assertion failed: false", first_line + 1}});
  check_row("passing expectations record nothing", failures_of([] {
              TESTRUN_EXPECT_EQ(2, 2);
              TESTRUN_EXPECT_NE(1, 2);
              // In binary floating point 0.1 + 0.2 is about 5.6e-17 away from 0.3, so an equality
              // check would fail here while 1e-15 lets it pass.
              TESTRUN_EXPECT_NEAR(0.1 + 0.2, 0.3, 1e-15);
              TESTRUN_EXPECT_THROWS(parse_digit('x'), std::invalid_argument);
              TESTRUN_EXPECT_NO_THROW(parse_digit('7'));
              TESTRUN_EXPECT_THAT("SKU-1", testrun::starts_with("SKU"));
            }),
            std::vector<Recorded>{});
}

TESTRUN_CASE(throw_expectations_let_checks_inside_them_through) {
  // An assertion inside the expression still ends the case, unchanged.
  check_row("assertion inside", assertion_message([] {
              // The CheckFailure leaves failures_of before it can return, so there is no result to
              // use and the cast only discards it formally. The broad std::exception is the hard
              // case: the outer check must neither count the inner failure as the expected throw
              // nor reword it.
              static_cast<void>(failures_of(
                  [] { TESTRUN_EXPECT_THROWS(TESTRUN_ASSERT_EQ(1, 2), std::exception); }));
            }),
            "assertion `left == right` failed\n  left: 1\n right: 2");
  // An expectation inside it is recorded and throws nothing, so the outer one fails too.
  const std::vector<Recorded> failures =
      failures_of([] { TESTRUN_EXPECT_THROWS(TESTRUN_EXPECT(false), std::exception); });
  // Must come before the indexing below, since ending the case here prevents a read past the end
  // of the vector.
  TESTRUN_ASSERT_EQ(failures.size(), 2U);
  // The inner check comes first because it is recorded while the expression is still being
  // evaluated; the outer one can only judge once that is finished.
  check_row("inner", failures[0].message, "assertion failed: false");
  // The quoted expression is the macro call as written, not its expansion.
  check_row("outer", failures[1].message,
            "assertion failed: `TESTRUN_EXPECT(false)` should throw `std::exception`, but "
            "nothing was thrown");
}

TESTRUN_CASE(assertions_in_tear_down_are_recorded_and_go_on) {
  bool went_on = false;
  // The second argument of failures_of, true, puts the sink into the tear-down state; without it
  // the first assertion would throw out of the lambda and nothing after it would run.
  const std::vector<Recorded> failures = failures_of(
      [&] {
        TESTRUN_ASSERT_EQ(1, 2);
        // Fails because parse_digit('7') returns normally. Its text is not compared below; it
        // shows through the count of 2.
        TESTRUN_ASSERT_THROWS(parse_digit('7'), std::invalid_argument);
        went_on = true;
      },
      true);
  TESTRUN_ASSERT(went_on);
  TESTRUN_ASSERT_EQ(failures.size(), 2U);
  check_row("first", failures[0].message, "assertion `left == right` failed\n  left: 1\n right: 2");
}

TESTRUN_CASE(expectations_on_a_thread_of_no_case_end_that_thread_as_assertions) {
  // Stays empty if the expectation does not throw, which the comparison at the end then tells
  // apart from a wrong text.
  std::optional<std::string> message;
  std::thread worker([&] {
    // The catch has to be inside the thread function: an exception that leaves it would call
    // std::terminate and take down the whole run.
    try {
      TESTRUN_EXPECT_EQ(1, 2);
    } catch (const testrun::CheckFailure& failure) {
      message = failure.message;
    }
  });
  // Joining first makes the write to message visible here and ends the thread's use of the
  // captured reference before the variable goes away.
  worker.join();
  check_row("message", message,
            std::optional<std::string>("assertion `left == right` failed\n  left: 1\n right: 2"));
}

TESTRUN_CASE(ready_predicates_hold_on_texts_and_ranges) {
  struct Row {
    std::string_view label;
    bool holds;
    bool expected;
  };
  // The same ten characters follow as string, view, pointer and array, so a predicate can be tried
  // on different text types with one expected answer.
  const std::string text = "SKU-12.csv";
  const std::string_view view = "SKU-12.csv";
  const char* const pointer = "SKU-12.csv";
  // A null pointer is treated as a text without content: contains gives false and is_empty gives
  // true, with no read through the pointer.
  const char* const null_text = nullptr;
  // The array holds eleven chars, counting the terminating zero. The rows expect size 10 and a
  // match for the ending .csv, so the zero must not be counted as text.
  const char array[] = "SKU-12.csv";
  const std::vector<int> numbers{1, 2, 3};
  // A list has no random access iterators, so the range predicates may not depend on indexing or
  // iterator subtraction for it.
  const std::list<std::string> words{"a", "b"};
  const Bins bins{{4, 0, 2}};
  const std::vector<int> none;
  // Together with the next vector this serves both directions: 1, 2 begins the numbers but does
  // not end them, and 2, 3 ends them but does not begin them.
  const std::vector<int> one_two{1, 2};
  const std::vector<int> two_three{2, 3};
  // Agrees with the numbers for their full length and then has one element more, so a comparison
  // that stopped at the end of the shorter range would wrongly accept it as a start.
  const std::vector<int> too_long{1, 2, 3, 4};
  // The predicates are applied directly, without a check macro, and yield plain bools. is_empty
  // appears in two forms: called with a value it answers at once, called with nothing it gives a
  // predicate to apply.
  const std::vector<Row> rows{
      {"contains, string", testrun::contains("12")(text), true},
      {"contains, view", testrun::contains(std::string("-1"))(view), true},
      {"contains, pointer", testrun::contains(".csv")(pointer), true},
      {"contains, array", testrun::contains("SKU")(array), true},
      {"contains, a char", testrun::contains('.')(text), true},
      {"contains, absent text", testrun::contains("13")(text), false},
      {"contains, the empty text", testrun::contains("")(text), true},
      {"contains, longer than the text", testrun::contains("SKU-12.csv!")(text), false},
      {"contains, null text", testrun::contains("a")(null_text), false},
      {"contains, element", testrun::contains(2)(numbers), true},
      {"contains, absent element", testrun::contains(7)(numbers), false},
      {"contains, element of a list", testrun::contains("b")(words), true},
      {"contains, element through begin and end", testrun::contains(0)(bins), true},
      {"starts_with, text", testrun::starts_with("SKU-")(view), true},
      {"starts_with, not", testrun::starts_with("KU")(text), false},
      {"starts_with, whole text", testrun::starts_with(text)(pointer), true},
      {"starts_with, range", testrun::starts_with(one_two)(numbers), true},
      {"starts_with, range not at the start", testrun::starts_with(two_three)(numbers), false},
      {"starts_with, longer range", testrun::starts_with(too_long)(numbers), false},
      {"starts_with, empty range", testrun::starts_with(none)(numbers), true},
      {"ends_with, text", testrun::ends_with(".csv")(array), true},
      {"ends_with, not", testrun::ends_with(".cs")(text), false},
      {"ends_with, longer text", testrun::ends_with("xSKU-12.csv")(text), false},
      {"ends_with, range", testrun::ends_with(two_three)(numbers), true},
      {"ends_with, range not at the end", testrun::ends_with(one_two)(numbers), false},
      {"ends_with, longer range", testrun::ends_with(too_long)(numbers), false},
      {"is_empty, empty range", testrun::is_empty(none), true},
      {"is_empty, range", testrun::is_empty(numbers), false},
      {"is_empty(), empty text", testrun::is_empty()(std::string()), true},
      {"is_empty, null text", testrun::is_empty(null_text), true},
      {"is_empty, text", testrun::is_empty(text), false},
      {"has_size, text", testrun::has_size(10)(text), true},
      {"has_size, array text without its end", testrun::has_size(10)(array), true},
      {"has_size, range", testrun::has_size(3)(numbers), true},
      {"has_size, range through begin and end", testrun::has_size(3)(bins), true},
      {"has_size, list", testrun::has_size(2)(words), true},
      {"has_size, another size", testrun::has_size(4)(numbers), false},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.holds, row.expected);
  }
}

TESTRUN_CASE(predicates_describe_themselves_in_the_message) {
  struct Row {
    std::string_view label;
    std::string message;
    std::string_view expected;
  };
  const std::vector<int> numbers{1, 2, 3};
  // Not an ending of 1, 2, 3, so the check fails. The message shows the contents, [4], and not the
  // variable's name.
  const std::vector<int> tail{4};
  // Ready predicates print their own description: the testrun:: prefix is absent and arguments
  // appear as values. Both forms of is_empty therefore read the same, while a plain function is
  // shown by its spelling.
  const std::vector<Row> rows{
      {"contains a text",
       message_of([] { TESTRUN_EXPECT_THAT("saved", testrun::contains("lost")); }),
       "assertion `predicate(value)` failed\n     value: \"saved\"\n predicate: "
       "contains(\"lost\")"},
      {"contains an element",
       message_of([&] { TESTRUN_EXPECT_THAT(numbers, testrun::contains(7)); }),
       "assertion `predicate(value)` failed\n     value: [1, 2, 3]\n predicate: contains(7)"},
      {"ends with a range",
       message_of([&] { TESTRUN_EXPECT_THAT(numbers, testrun::ends_with(tail)); }),
       "assertion `predicate(value)` failed\n     value: [1, 2, 3]\n predicate: ends_with([4])"},
      {"is empty", message_of([&] { TESTRUN_EXPECT_THAT(numbers, testrun::is_empty); }),
       "assertion `predicate(value)` failed\n     value: [1, 2, 3]\n predicate: is_empty"},
      {"is empty, called", message_of([&] { TESTRUN_EXPECT_THAT(numbers, testrun::is_empty()); }),
       "assertion `predicate(value)` failed\n     value: [1, 2, 3]\n predicate: is_empty"},
      {"has size", message_of([] { TESTRUN_EXPECT_THAT("abc", testrun::has_size(2)); }),
       "assertion `predicate(value)` failed\n     value: \"abc\"\n predicate: has_size(2)"},
      {"a function, as it is written", message_of([] { TESTRUN_EXPECT_THAT(4, is_odd); }),
       "assertion `predicate(value)` failed\n     value: 4\n predicate: is_odd"},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.message, row.expected);
  }
}

TESTRUN_CASE(context_follows_the_message_innermost_last) {
  struct Row {
    std::string_view label;
    std::string message;
    std::string_view expected;
  };
  const std::vector<Row> rows{
      {"info parts: texts as they are, values in debug form", message_of([] {
         const std::string sku = "MUG-1";
         // The texts, literal or std::string, are joined without quotes, unlike in a capture,
         // while the vector takes its debug form [1, 2].
         TESTRUN_INFO("row ", 3, " of ", sku, ": ", std::vector<int>{1, 2});
         TESTRUN_EXPECT(false);
       }),
       "assertion failed: false\ncontext:\n  row 3 of MUG-1: [1, 2]"},
      {"capture: a line per expression, split where the preprocessor split them", message_of([] {
         const int quantity = 7;
         const std::string name = "mug, large";
         // Four expressions must give four lines. The comma inside std::max is shielded by its
         // parentheses and the one in the literal by its quotes; the unbalanced parenthesis in
         // that literal must not confuse the splitting of the names. The comma in the value of
         // name plays no part.
         TESTRUN_CAPTURE(quantity, std::max(quantity, 9), "a,(b", name);
         TESTRUN_EXPECT(false);
       }),
       "assertion failed: false\ncontext:\n  quantity = 7\n  std::max(quantity, 9) = 9\n  "
       "\"a,(b\" = \"a,(b\"\n  name = \"mug, large\""},
      {"nested scopes, outermost first", message_of([] {
         TESTRUN_INFO("outer");
         {
           TESTRUN_INFO("inner");
           TESTRUN_EXPECT(false);
         }
       }),
       "assertion failed: false\ncontext:\n  outer\n  inner"},
      {"a scope that has ended shows nothing", message_of([] {
         { TESTRUN_INFO("gone"); }
         // The braces above have already closed, so the message ends without even a context
         // heading.
         TESTRUN_EXPECT(false);
       }),
       "assertion failed: false"},
      {"in a loop, the values when the check fails", message_of([] {
         for (int i = 0; i < 3; ++i) {
           // Made anew on each pass and dropped at its end. The check passes for 0 and 1 and fails
           // for 2, so one failure is recorded and it shows i = 2 alone, without lines from
           // earlier passes.
           TESTRUN_CAPTURE(i);
           TESTRUN_EXPECT_LT(i, 2);
         }
       }),
       "assertion `left < right` failed\n  left: 2\n right: 2\ncontext:\n  i = 2"},
      {"a part on several lines is indented line by line", message_of([] {
         // Both halves get the same two-space indent, so the second cannot be mistaken for a part
         // of the message itself.
         TESTRUN_INFO("first\nsecond");
         TESTRUN_EXPECT(false);
       }),
       "assertion failed: false\ncontext:\n  first\n  second"},
      {"a part that throws", message_of([] {
         TESTRUN_INFO("before");
         // The exception is swallowed while the context is written: a placeholder takes this
         // entry's place, the entry before it survives and the failure is still recorded.
         TESTRUN_CAPTURE(Unprintable{});
         TESTRUN_EXPECT(false);
       }),
       "assertion failed: false\ncontext:\n  before\n  (not shown: writing this context threw)"},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.message, row.expected);
  }
  // Here the text comes from the CheckFailure itself, so the context must have been added before
  // the throw, while the scope of the info was still open.
  check_row("an assertion and fail_check carry the context too", assertion_message([] {
              TESTRUN_INFO("row 4");
              testrun::fail_check("stopped", testrun::SourcePosition::current());
            }),
            "stopped\ncontext:\n  row 4");
}

TESTRUN_CASE(context_written_by_a_failing_check_adds_no_context_of_its_own) {
  const std::vector<Recorded> failures = failures_of([] {
    // The debug form fails a check while this very value is in scope. If that inner failure wrote
    // the context as well, it would print the value again and recurse.
    TESTRUN_CAPTURE(Grumpy{});
    TESTRUN_EXPECT(false);
  });
  TESTRUN_ASSERT_EQ(failures.size(), 2U);
  // Recorded first, because the outer message has to be complete, context included, before it
  // reaches the sink. It carries no context lines.
  check_row("the check in the debug form", failures[0].message, "assertion failed: grumpy");
  // The outer failure keeps its full context: the spelling Grumpy{} on the left, and on the right
  // the text written after the inner expectation had failed.
  check_row("the check in scope", failures[1].message,
            "assertion failed: false\ncontext:\n  Grumpy{} = Grumpy");
}
