// The texts that checks produce: the quoted and debug forms of values and the messages of
// failed checks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "row_check.hpp"
#include "testrun/check.hpp"
#include "unit_test.hpp"

namespace {

// Formats values and makes checks fail on purpose, then compares the texts they produce character
// by character. failure_of runs a check that must fail and hands back the CheckFailure it threw,
// so that its message and position can be examined. UNIT_TEST gives each test an object whose name
// ends in _case; main runs those listed in REGISTERED_TESTS, so a new test has to be added there
// by hand.
enum class Light { red, green };

// debug_repr can find this only through the namespace of its argument, so it has to stay in the
// same namespace as Light.
std::string_view debug_name(Light light) {
  return light == Light::red ? "Red" : "Green";
}

// Has no debug_name, so its debug form comes from operator<<.
struct Point {
  int x;
  int y;
};

std::ostream& operator<<(std::ostream& out, const Point& point) {
  return out << "(" << point.x << ", " << point.y << ")";
}

// The equality check compares its operands with this operator.
bool operator==(const Point& a, const Point& b) {
  return a.x == b.x && a.y == b.y;
}

// Runs a check that must fail and returns what it reported.
template <typename Check>
testrun::CheckFailure failure_of(Check check) {
  // Other exceptions pass through and fail the calling test under their own message.
  try {
    check();
  } catch (const testrun::CheckFailure& failure) {
    return failure;
  }
  // This stands outside the try block; inside it, its own failure would be caught and returned as
  // if the check had failed as wanted. It has to leave by throwing, since there is no value to
  // return here.
  testrun::fail_check("the check did not fail", testrun::SourcePosition::current());
}

}  // namespace

UNIT_TEST(debug_forms_of_values) {
  struct Row {
    std::string_view label;
    // Owns its text, because debug_repr's results are temporaries that would not outlive the row.
    std::string actual;
    std::string_view expected;
  };
  const std::optional<std::string> absent;
  // An optional that holds an empty optional must read Some(None), not None. make_optional is
  // needed for it: std::optional with a deduced type would copy the inner optional instead of
  // wrapping it.
  const std::vector<Row> rows{
      {"text", testrun::debug_repr(std::string("In Transit")), "\"In Transit\""},
      {"c string", testrun::debug_repr("a\"b"), "\"a\\\"b\""},
      {"present optional", testrun::debug_repr(std::optional<std::string>("x")), "Some(\"x\")"},
      {"absent optional", testrun::debug_repr(absent), "None"},
      {"nested optional", testrun::debug_repr(std::make_optional(std::optional<int>())),
       "Some(None)"},
      {"bool", testrun::debug_repr(true), "true"},
      {"negative integer", testrun::debug_repr(-12), "-12"},
      {"unsigned 64-bit", testrun::debug_repr(std::uint64_t{18446744073709551615u}),
       "18446744073709551615"},
      {"enumeration by debug_name", testrun::debug_repr(Light::green), "Green"},
      {"other type by operator<<", testrun::debug_repr(Point{1, -2}), "(1, -2)"},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.actual, row.expected);
  }
}

UNIT_TEST(equality_check_reports_both_values) {
  // The operands have different types, and the tab shows as an escape, so a difference in white
  // space is visible in the message.
  const auto failure = failure_of([] { TESTRUN_ASSERT_EQ(std::string("left\tside"), "right"); });
  check_row("message", failure.message,
            "assertion `left == right` failed\n  left: \"left\\tside\"\n right: \"right\"");
  const auto optional_failure =
      failure_of([] { TESTRUN_ASSERT_EQ(std::optional<int>(), std::optional<int>(4)); });
  check_row("optional message", optional_failure.message,
            "assertion `left == right` failed\n  left: None\n right: Some(4)");
}

UNIT_TEST(equal_values_pass_the_check) {
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  TESTRUN_ASSERT_EQ((Point{3, 4}), (Point{3, 4}));
  TESTRUN_ASSERT_EQ(std::string("same"), "same");
}

// This file as the build records it: relative to the workspace, with the platform's separators.
#ifdef _WIN32
constexpr std::string_view THIS_FILE = "tests\\runner\\engine\\check_forms_tests.cpp";
#else
constexpr std::string_view THIS_FILE = "tests/runner/run/check_forms_tests.cpp";
#endif

UNIT_TEST(failed_checks_record_their_position) {
  // Holds the number of the next line, so the check must stay directly below.
  const std::uint32_t line = __LINE__ + 1;
  // The message quotes the condition as written, not the values it had.
  const auto failure = failure_of([] { TESTRUN_ASSERT(1 + 1 == 3); });
  check_row("message", failure.message, "assertion failed: 1 + 1 == 3");
  check_row("file", failure.position.file, THIS_FILE);
  TESTRUN_ASSERT_EQ(failure.position.line, line);
}

UNIT_TEST(index_checks_name_length_and_index) {
  const std::vector<int> values{1, 2};
  // Index 1 is the last one that a vector of two allows.
  TESTRUN_ASSERT_EQ(testrun::element_at(values, 1), 2);
  const auto failure = failure_of([&] { static_cast<void>(testrun::element_at(values, 5)); });
  check_row("message", failure.message, "index out of bounds: the len is 2 but the index is 5");
  // An empty vector has no valid index, so even 0 is refused.
  const auto empty_failure =
      failure_of([] { static_cast<void>(testrun::element_at(std::vector<int>{}, 0)); });
  check_row("empty", empty_failure.message, "index out of bounds: the len is 0 but the index is 0");
}

UNIT_TEST(quoted_escapes_quotes_backslashes_and_controls) {
  struct Row {
    std::string_view label;
    std::string_view input;
    std::string_view expected;
  };
  using namespace std::string_view_literals;
  // The nul row needs the sv suffix, since a view made from a plain literal would end at the NUL.
  // U+0085 takes two bytes but is escaped as one character, so the text has to be read as UTF-8
  // and not byte by byte. U+00A0 lies just past that range of controls and stays as it is.
  const std::vector<Row> rows{
      {"plain", "Packed and waiting", "\"Packed and waiting\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"named controls", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {"nul", "a\0b"sv, "\"a\\0b\""},
      {"escape", "\x1b[31m", "\"\\u{1b}[31m\""},
      {"other low controls", "\x01\x1f", "\"\\u{1}\\u{1f}\""},
      {"delete", "\x7f", "\"\\u{7f}\""},
      {"C1 control U+0085", "x\xc2\x85y", "\"x\\u{85}y\""},
      {"letters beyond ASCII", "Zo\xc3\xab \xe2\x82\xac", "\"Zo\xc3\xab \xe2\x82\xac\""},
      {"no-break space stays", "\xc2\xa0", "\"\xc2\xa0\""},
      {"single quote stays", "it's", "\"it's\""},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::quoted(row.input), row.expected);
  }
}

UNIT_TEST(status_to_result_fails_on_non_zero_status) {
  struct Row {
    int status;
    std::optional<std::string> expected;
  };
  // Any status other than zero is a failure, negative ones too, and the message gives the number
  // with its sign.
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

// Sorted by name, with the build stopped by the assertion below if the order is wrong or a name
// repeats. "equal_values" comes before "equality" because the underscore precedes the letter i in
// ASCII.
constexpr std::array REGISTERED_TESTS{
    &debug_forms_of_values_case,
    &equal_values_pass_the_check_case,
    &equality_check_reports_both_values_case,
    &failed_checks_record_their_position_case,
    &index_checks_name_length_and_index_case,
    &quoted_escapes_quotes_backslashes_and_controls_case,
    &status_to_result_fails_on_non_zero_status_case,
};
static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));

int main() {
  testrun::run_registered_tests(REGISTERED_TESTS);
}
