// TESTRUN_ASSERT(expression) and TESTRUN_EXPECT(expression): the messages of a comparison taken
// apart, for values of every kind, the truth checks it leaves whole, and operands evaluated
// once.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "row_check.hpp"
#include "testrun/check.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/testrun.hpp"

namespace {

// The failure message is expected to show Red and Green, spelled differently from the enumerators,
// so the text has to come from debug_name and not from the enumerator itself.
enum class Light { red, green };

std::string_view debug_name(Light light) {
  return light == Light::red ? "Red" : "Green";
}

// The underlying type is a character type in the common standard libraries, so streaming it
// directly would write the control characters 1 and 7. The row that compares top with bottom
// expects digits.
enum class Shelf : std::uint8_t { top = 1, bottom = 7 };  // no hook: its number

enum Plain { zero, one };

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& point) {
  return out << "(" << point.x << ", " << point.y << ")";
}

// No operator<<, no debug_name and none of the shapes the debug form knows.
struct Sealed {
  int code;
  // C++20 derives != from this operator, which is what lets the passing case below write Sealed{1}
  // != Sealed{2}.
  bool operator==(const Sealed&) const = default;
};

// Counts how often a check evaluates each operand.
struct Counted {
  int calls = 0;
  int next() { return ++calls; }
};

// Runs a check that is meant to fail and returns a copy of its message. When check passes,
// fail_check runs after the try block, so a failure raised there leaves this function and is not
// returned as the message under test.
template <typename Check>
std::string message_of(Check check) {
  try {
    check();
  } catch (const testrun::CheckFailure& failure) {
    return failure.message;
  }
  testrun::fail_check("the check did not fail", testrun::SourcePosition::current());
}

// label is a view and does not own its text, so it must point at something that outlives the row;
// the cases here pass string literals.
struct Row {
  std::string_view label;
  std::string actual;
  std::string expected;
};

void check_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    check_row(row.label, row.actual, row.expected);
  }
}

}  // namespace

// In each row the lambda runs inside message_of while the table is being built, so capturing the
// locals by reference is enough. The expected text is the expression as written, then the two
// operand values on lines of their own.
TESTRUN_CASE(a_comparison_shows_the_expression_and_both_values) {
  const std::string status = "In Transit";
  const char* const c_text = "mug";
  // With count at 3, count * 2 + 1 gives 7 and 1 << count gives 8. The last two rows expect that
  // finished operand on the left line and not the bare 3.
  const int count = 3;
  const std::optional<std::string> note;
  const std::optional<int> some = 4;
  const int shelf_slot = 8;
  // The address can differ from run to run, so the expected message for this pointer is built with
  // debug_repr and not written out.
  const int* const slot = &shelf_slot;
  const int* const nowhere = nullptr;
  const std::vector<int> bins{1, 2};
  check_rows({
      {"text", message_of([&] { TESTRUN_ASSERT(status == "Delivered"); }),
       "assertion failed: status == \"Delivered\"\n  left: \"In Transit\"\n right: "
       "\"Delivered\""},
      {"C string against a std::string compares texts",
       message_of([&] { TESTRUN_ASSERT(std::string("jam") == c_text); }),
       "assertion failed: std::string(\"jam\") == c_text\n  left: \"jam\"\n right: \"mug\""},
      {"text with escapes", message_of([] { TESTRUN_ASSERT(std::string("a\tb") == "a b"); }),
       "assertion failed: std::string(\"a\\tb\") == \"a b\"\n  left: \"a\\tb\"\n right: \"a b\""},
      {"numbers, !=", message_of([&] { TESTRUN_ASSERT(count != 3); }),
       "assertion failed: count != 3\n  left: 3\n right: 3"},
      {"numbers, <", message_of([&] { TESTRUN_ASSERT(count < 2); }),
       "assertion failed: count < 2\n  left: 3\n right: 2"},
      {"numbers, <=", message_of([&] { TESTRUN_ASSERT(count <= 2); }),
       "assertion failed: count <= 2\n  left: 3\n right: 2"},
      {"numbers, >", message_of([&] { TESTRUN_ASSERT(count > 3); }),
       "assertion failed: count > 3\n  left: 3\n right: 3"},
      {"numbers, >=", message_of([&] { TESTRUN_ASSERT(2.5 >= count); }),
       "assertion failed: 2.5 >= count\n  left: 2.5\n right: 3"},
      {"size against a literal of another sign",
       message_of([&] { TESTRUN_ASSERT(bins.size() == 3); }),
       "assertion failed: bins.size() == 3\n  left: 2\n right: 3"},
      {"floating values", message_of([] { TESTRUN_ASSERT(0.1 + 0.25 == 0.3); }),
       "assertion failed: 0.1 + 0.25 == 0.3\n  left: 0.35\n right: 0.3"},
      {"enumeration by debug_name", message_of([] { TESTRUN_ASSERT(Light::red == Light::green); }),
       "assertion failed: Light::red == Light::green\n  left: Red\n right: Green"},
      {"scoped enumeration as its number",
       message_of([] { TESTRUN_ASSERT(Shelf::top == Shelf::bottom); }),
       "assertion failed: Shelf::top == Shelf::bottom\n  left: 1\n right: 7"},
      {"unscoped enumeration as its number", message_of([] { TESTRUN_ASSERT(one == zero); }),
       "assertion failed: one == zero\n  left: 1\n right: 0"},
      {"pointer against nullptr", message_of([&] { TESTRUN_ASSERT(slot == nullptr); }),
       "assertion failed: slot == nullptr\n  left: " + testrun::debug_repr(slot) +
           "\n right: null"},
      {"null pointer", message_of([&] { TESTRUN_ASSERT(nowhere != nullptr); }),
       "assertion failed: nowhere != nullptr\n  left: null\n right: null"},
      {"absent optional", message_of([&] { TESTRUN_ASSERT(note == "packed"); }),
       "assertion failed: note == \"packed\"\n  left: None\n right: \"packed\""},
      {"present optional on the right", message_of([&] { TESTRUN_ASSERT(5 == some); }),
       "assertion failed: 5 == some\n  left: 5\n right: Some(4)"},
      {"type with operator<<", message_of([] {
         // The preprocessor protects commas inside parentheses but not inside braces, so this
         // expression reaches the macro as three arguments. The expected message holds the whole
         // text, which means the pieces have to be joined again.
         TESTRUN_ASSERT(Point{1, 2} == Point{2, 1});
       }),
       "assertion failed: Point{1, 2} == Point{2, 1}\n  left: (1, 2)\n right: (2, 1)"},
      {"type with no debug form", message_of([] { TESTRUN_ASSERT(Sealed{1} == Sealed{2}); }),
       "assertion failed: Sealed{1} == Sealed{2}\n  left: {?}\n right: {?}"},
      {"range with a comma in its braces", message_of([&] {
         TESTRUN_ASSERT(bins == std::vector<int>{1, 3});
       }),
       "assertion failed: bins == std::vector<int>{1, 3}\n  left: [1, 2]\n right: [1, 3]"},
      {"arithmetic on the left is made first",
       message_of([&] { TESTRUN_ASSERT(count * 2 + 1 == 8); }),
       "assertion failed: count * 2 + 1 == 8\n  left: 7\n right: 8"},
      {"a shift on the left", message_of([&] { TESTRUN_ASSERT(1 << count == 4); }),
       "assertion failed: 1 << count == 4\n  left: 8\n right: 4"},
  });
}

// Two char pointers compare by address, as the language and the _EQ checks compare them.
TESTRUN_CASE(a_comparison_of_two_char_pointers_shows_their_addresses) {
  // Two named arrays are distinct objects with distinct addresses, while two equal string literals
  // may share storage. With shared storage left == right would hold and the check would not fail.
  static const char first_mug[] = "mug";
  static const char second_mug[] = "mug";
  const char* const left = first_mug;
  const char* const right = second_mug;
  const char* const no_text = nullptr;
  // Takes const void* so that debug_repr sees a bare address and not a char pointer whose text
  // could be shown.
  const auto at = [](const void* address) { return testrun::debug_repr(address); };
  check_rows({
      {"equal texts at two addresses", message_of([&] { TESTRUN_ASSERT(left == right); }),
       "assertion failed: left == right\n  left: \"mug\" at " + at(left) + "\n right: \"mug\" at " +
           at(right) + "\nboth are char pointers: their addresses are compared"},
      {"a null pointer", message_of([&] { TESTRUN_ASSERT(no_text == right); }),
       "assertion failed: no_text == right\n  left: null\n right: \"mug\" at " + at(right) +
           "\nboth are char pointers: their addresses are compared"},
  });
}

// A plain value, a negation, a call and what &&, || and the conditional operator make are
// truth checks: the message names the expression alone, as it always has.
TESTRUN_CASE(other_expressions_are_truth_checks_that_name_the_expression) {
  // The values make the expressions come out false: with count at 3, count < 3 fails, count & 4 is
  // 0 because binary 011 and 100 share no bit, and the conditional goes on to count == 4, which is
  // false.
  const bool stale = false;
  const std::optional<int> url;
  const int count = 3;
  const int* const nowhere = nullptr;
  // None of these messages has a left or right line. The parentheses in (count == 4) reduce it to
  // a bool before the check can take it apart, so it counts as a truth check too.
  check_rows({
      {"plain value", message_of([&] { TESTRUN_ASSERT(stale); }), "assertion failed: stale"},
      {"negation", message_of([] { TESTRUN_ASSERT(!true); }), "assertion failed: !true"},
      {"call", message_of([&] { TESTRUN_ASSERT(url.has_value()); }),
       "assertion failed: url.has_value()"},
      {"optional as a truth value", message_of([&] { TESTRUN_ASSERT(url); }),
       "assertion failed: url"},
      {"null pointer as a truth value", message_of([&] { TESTRUN_ASSERT(nowhere); }),
       "assertion failed: nowhere"},
      {"and", message_of([&] { TESTRUN_ASSERT(count > 1 && count < 3); }),
       "assertion failed: count > 1 && count < 3"},
      {"or", message_of([&] { TESTRUN_ASSERT(count == 1 || stale); }),
       "assertion failed: count == 1 || stale"},
      {"conditional", message_of([&] { TESTRUN_ASSERT(stale ? true : count == 4); }),
       "assertion failed: stale ? true : count == 4"},
      {"bitwise and", message_of([&] { TESTRUN_ASSERT(count & 4); }),
       "assertion failed: count & 4"},
      {"comparison in parentheses", message_of([&] { TESTRUN_ASSERT((count == 4)); }),
       "assertion failed: (count == 4)"},
  });
}

// Each operand is evaluated once, whether the check passes or fails; && and || keep their
// short circuit, so the right side of a decided one is never evaluated.
TESTRUN_CASE(a_check_evaluates_each_operand_once) {
  struct Row {
    std::string_view label;
    int left_calls;
    int right_calls;
  };
  Counted passing_left, passing_right, failing_left, failing_right, plain, shorted, first_of_or;
  TESTRUN_ASSERT(passing_left.next() == passing_right.next());
  // The left operand is 1 + 1 = 2 and the right is 1, so 2 < 1 fails. Evaluating the operands
  // again for the message would show higher numbers and leave the counters at 2.
  const std::string message =
      message_of([&] { TESTRUN_ASSERT(failing_left.next() + 1 < failing_right.next()); });
  TESTRUN_ASSERT(plain.next());
  // first_of_or.next() returns 1, which decides the ||, so shorted.next() must not run. The && in
  // the next statement is decided by false in the same way; message_of is there to absorb its
  // failure, and the text is dropped.
  TESTRUN_ASSERT(first_of_or.next() == 1 || shorted.next() == 1);
  message_of([&] { TESTRUN_ASSERT(false && shorted.next() == 1); });
  check_row("failing message", message,
            "assertion failed: failing_left.next() + 1 < failing_right.next()\n  left: 2\n "
            "right: 1");
  // Has to be built after the checks above, since it copies the counters. The last row pairs two
  // unrelated counters, plain and first_of_or, which are both expected to be 1.
  const std::vector<Row> rows{
      {"passing comparison", passing_left.calls, passing_right.calls},
      {"failing comparison", failing_left.calls, failing_right.calls},
      {"plain value and a decided ||", plain.calls, first_of_or.calls},
  };
  for (const Row& row : rows) {
    check_row(row.label, std::pair{row.left_calls, row.right_calls}, std::pair{1, 1});
  }
  check_row("right side of a decided && or ||", shorted.calls, 0);
}

TESTRUN_CASE(checks_of_expressions_pass_when_they_hold) {
  const std::string status = "ok";
  const std::vector<int> bins{1, 2};
  const char* const text = "mug";
  TESTRUN_ASSERT(status == "ok");
  TESTRUN_ASSERT(bins.size() == 2);
  TESTRUN_ASSERT(bins == std::vector<int>{1, 2});
  // Both sides are the same pointer, so the address comparison that char pointers get holds here.
  TESTRUN_ASSERT(text == text);
  TESTRUN_ASSERT(Sealed{1} != Sealed{2});
  TESTRUN_ASSERT(Shelf::top < Shelf::bottom);
  TESTRUN_ASSERT(std::optional<int>(4) == 4);
  TESTRUN_ASSERT(1 + 1 == 2 && !status.empty());
  TESTRUN_EXPECT(bins.front() <= 1);
  TESTRUN_EXPECT(static_cast<bool>(text));
}

// Each check starts and ends at the same columns as the first one, one line further down each
// time (g++ names the first character of a check, clang the last).
TESTRUN_CASE(checks_of_expressions_record_their_position) {
  // The first check stands three lines below this one, after the formatter comment and the opening
  // of the vector. Adding or removing a line in between means changing the 3.
  const std::uint32_t first_line = __LINE__ + 3;
  // clang-format off
  const std::vector<testrun::SourcePosition> positions{
      [] { try { TESTRUN_ASSERT(1 == 2);     } catch (const testrun::CheckFailure& f) { return f.position; } return testrun::SourcePosition{}; }(),
      [] { try { TESTRUN_ASSERT(false );     } catch (const testrun::CheckFailure& f) { return f.position; } return testrun::SourcePosition{}; }(),
      [] { try { TESTRUN_ASSERT(1 && 0);     } catch (const testrun::CheckFailure& f) { return f.position; } return testrun::SourcePosition{}; }(),
  };
  // clang-format on
  for (std::size_t at = 0; at < positions.size(); ++at) {
    TESTRUN_ASSERT_EQ(positions[at].line, first_line + at);
    TESTRUN_ASSERT_EQ(positions[at].column, positions.front().column);
  }
}
