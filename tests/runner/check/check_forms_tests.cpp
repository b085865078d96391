// The texts that checks produce: the quoted and debug forms of values and the messages of
// failed checks.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "row_check.hpp"
#include "testrun/check.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/table.hpp"

namespace {

enum class Light { red, green };

// This is declared after the testrun headers, so a template there can find it only by
// argument-dependent lookup; it has to stay in the namespace of Light.
std::string_view debug_name(Light light) {
  return light == Light::red ? "Red" : "Green";
}

struct Point {
  int x;
  int y;
};

// Like debug_name, it must share the namespace of its type to be found from the headers'
// templates. Point{1, -2} prints as (1, -2).
std::ostream& operator<<(std::ostream& out, const Point& point) {
  return out << "(" << point.x << ", " << point.y << ")";
}

// The equality check on two Points in checks_pass_when_their_relation_holds needs this.
bool operator==(const Point& a, const Point& b) {
  return a.x == b.x && a.y == b.y;
}

// A range that prints itself: its operator<< wins over the range form.
struct Word {
  std::string letters;
  // These two make Word a range as well as a printable type, so its row fails if the range form is
  // tried first.
  auto begin() const { return letters.begin(); }
  auto end() const { return letters.end(); }
};

std::ostream& operator<<(std::ostream& out, const Word& word) {
  return out << "Word(" << word.letters << ")";
}

// A range through begin and end found by argument-dependent lookup, with no hook.
struct Shelf {
  std::array<int, 2> case_indices;
};

// The pair must stay in the namespace of Shelf, since Shelf has no members of those names to fall
// back on.
const int* begin(const Shelf& shelf) {
  return shelf.case_indices.data();
}

const int* end(const Shelf& shelf) {
  return shelf.case_indices.data() + shelf.case_indices.size();
}

// With no debug_name for it, an enumerator shows its number: one has the value 1 and prints as 1.
enum Plain { zero, one };

// The underlying type is a character type and 200 is beyond a signed byte, so printing it as a
// character, or as a signed byte (-56), would miss the expected 200.
enum class Bin : unsigned char { spare = 200 };

// Having no members sets it apart from Sealed: an empty class prints as {}, a class with unknown
// content as {?}.
struct Tag {};

// Neither hook nor any shape the debug form knows.
struct Sealed {
  // This member is what makes Sealed non-empty; its value never shows in the expected text.
  int code;
};

// It compares false with everything, itself included, so a tolerance check on it has to fail even
// when both sides hold it.
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

}  // namespace

namespace parsing {

// Thrown by value; not a std::exception, so it carries no text.
struct Refusal {};

}  // namespace parsing

namespace {

// Gives the throw checks three outcomes: '7' returns 7, '?' throws a type without text, and any
// other character throws a standard exception whose text ends in that character. The '?' test has
// to come first, because '?' is no digit either and would otherwise end in std::invalid_argument.
int parse_digit(char c) {
  if (c == '?') {
    throw parsing::Refusal{};
  }
  if (c < '0' || c > '9') {
    throw std::invalid_argument(std::string("not a digit: ") + c);
  }
  return c - '0';
}

// A helper whose own check fails: THROWS and NO_THROW let that failure through as it is.
constexpr std::uint32_t HELPER_CHECK_LINE = __LINE__ + 2;
void require_positive(int value) {
  TESTRUN_ASSERT(value > 0);
}

// Runs a check that must fail and returns what it reported.
template <typename Check>
testrun::CheckFailure failure_of(Check check) {
  // Only a CheckFailure is caught. Any other exception leaves through the case that asked, so a
  // check that throws the wrong thing is not mistaken for one that failed properly.
  try {
    check();
  } catch (const testrun::CheckFailure& failure) {
    return failure;
  }
  // Reached only when the check returned normally. It stands after the try block so that the
  // handler above cannot take this report and return it as the failure that was wanted.
  testrun::fail_check("the check did not fail", testrun::SourcePosition::current());
}

// A value's debug form against the text expected.
struct FormRow {
  std::string_view label;
  // Owned, because debug_repr's result is a temporary of the row; the other two members are views
  // of literals.
  std::string actual;
  std::string_view expected;
};

// A failed check's message against the text expected.
struct FailureRow {
  std::string_view label;
  // The whole failure is kept, though check_messages compares only its message; positions are
  // compared in the cases that look at them directly.
  testrun::CheckFailure failure;
  // A view, so the text behind it must last through the check_messages call. Literals and named
  // strings do, and so does a string joined inside the row, since a temporary lives until the full
  // expression with the call ends.
  std::string_view expected;
};

// The caller's table is built in full before the first comparison, so an exception from one
// debug_repr call ends the case before any row is named.
void check_forms(const std::vector<FormRow>& rows) {
  for (const FormRow& row : rows) {
    check_row(row.label, row.actual, row.expected);
  }
}

void check_messages(const std::vector<FailureRow>& rows) {
  for (const FailureRow& row : rows) {
    check_row(row.label, row.failure.message, row.expected);
  }
}

}  // namespace

// This file as the build records it: relative to the workspace, with the platform's separators.
#ifdef _WIN32
constexpr std::string_view THIS_FILE = "tests\\runner\\check\\check_forms_tests.cpp";
#else
// Compared as plain text with the file of recorded positions, so moving or renaming the file means
// changing both branches.
constexpr std::string_view THIS_FILE = "tests/runner/check/check_forms_tests.cpp";
#endif

TESTRUN_CASE(debug_forms_of_values) {
  const std::optional<std::string> absent;
  // The rows go through the ways a value gets its form: quoting, optionals, a hook, a stream
  // operator, plain numbers and, last, the placeholders for classes without a form. The largest
  // unsigned value is 2^64 - 1, which would show as -1 if it passed through a signed type.
  check_forms({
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
      {"char as its number", testrun::debug_repr('a'), "97"},
      {"unscoped enumeration without a hook", testrun::debug_repr(one), "1"},
      {"empty class", testrun::debug_repr(Tag{}), "{}"},
      {"scoped enumeration without a hook", testrun::debug_repr(Bin::spare), "200"},
      {"class with no form", testrun::debug_repr(Sealed{1}), "{?}"},
      {"classes with no form inside a range", testrun::debug_repr(std::vector<Sealed>{{1}, {2}}),
       "[{?}, {?}]"},
  });
}

TESTRUN_CASE(debug_forms_of_floating_values_read_back_exactly) {
  // A value should show the shortest digits that read back as the same value in its own type. 0.1
  // + 0.2 is not the double nearest 0.3, so it needs all 17 digits, while 0.1 needs one. The float
  // row guards against widening: 0.1F turned into a double would show as 0.10000000149011612.
  check_forms({
      {"tenth", testrun::debug_repr(0.1), "0.1"},
      {"sum that misses", testrun::debug_repr(0.1 + 0.2), "0.30000000000000004"},
      {"third", testrun::debug_repr(1.0 / 3.0), "0.3333333333333333"},
      {"whole number", testrun::debug_repr(100.0), "100"},
      {"negative zero", testrun::debug_repr(-0.0), "-0"},
      {"large", testrun::debug_repr(1e300), "1e+300"},
      {"small", testrun::debug_repr(1e-7), "1e-07"},
      {"float keeps its own shortest form", testrun::debug_repr(0.1F), "0.1"},
      {"long double", testrun::debug_repr(0.5L), "0.5"},
      {"not a number", testrun::debug_repr(NAN_VALUE), "nan"},
      {"negative infinity", testrun::debug_repr(-INFINITE), "-inf"},
  });
}

TESTRUN_CASE(debug_forms_of_containers_pointers_and_alternatives) {
  const int numbers[] = {1, 2, 3};
  // The two null pointers have types of their own, so they test the char pointer and object
  // pointer forms, which the nullptr row does not reach.
  const char* const no_text = nullptr;
  const int* const no_number = nullptr;
  const char* const escaped_text = "a\tb";
  // A made-up address that is only printed, never read through. Being fixed, it allows a literal
  // expectation: 8000 is 0x1f40.
  const auto* const at_8000 = reinterpret_cast<const int*>(std::uintptr_t{0x1f40});
  // Nested rows check that an element gets the same form inside a container as alone. The map is
  // filled with "k" before "j" but expected in key order, since std::map sorts. A variant shows
  // just the value it holds, with no wrapper like the Some(...) of an optional.
  check_forms({
      {"range of integers", testrun::debug_repr(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
      {"range of texts", testrun::debug_repr(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]"},
      {"texts with control characters inside a range",
       testrun::debug_repr(std::vector<std::string_view>{"a\nb", "\x1b[0m"}),
       "[\"a\\nb\", \"\\u{1b}[0m\"]"},
      {"empty range", testrun::debug_repr(std::vector<int>{}), "[]"},
      {"array of the library", testrun::debug_repr(std::array<int, 2>{4, 5}), "[4, 5]"},
      {"built-in array", testrun::debug_repr(numbers), "[1, 2, 3]"},
      {"range by begin and end found by lookup", testrun::debug_repr(Shelf{{7, 8}}), "[7, 8]"},
      {"operator<< wins over the range form", testrun::debug_repr(Word{"ab"}), "Word(ab)"},
      {"enumerations inside a range", testrun::debug_repr(std::vector{Light::red, Light::green}),
       "[Red, Green]"},
      {"pair", testrun::debug_repr(std::pair<int, std::string>{1, "x"}), "(1, \"x\")"},
      {"tuple", testrun::debug_repr(std::tuple<int, std::string, bool>{1, "a", true}),
       "(1, \"a\", true)"},
      {"empty tuple", testrun::debug_repr(std::tuple<>{}), "()"},
      {"map in key order", testrun::debug_repr(std::map<std::string, int>{{"k", 1}, {"j", 2}}),
       "{\"j\": 2, \"k\": 1}"},
      {"empty map", testrun::debug_repr(std::map<int, int>{}), "{}"},
      {"variant holding a text", testrun::debug_repr(std::variant<int, std::string>("x")), "\"x\""},
      {"variant holding a number", testrun::debug_repr(std::variant<int, std::string>(4)), "4"},
      {"variant holding nothing", testrun::debug_repr(std::variant<std::monostate, int>{}), "{}"},
      {"nullptr", testrun::debug_repr(nullptr), "null"},
      {"null pointer", testrun::debug_repr(no_number), "null"},
      {"pointer as its address", testrun::debug_repr(at_8000), "0x1f40"},
      {"char pointer stays a text", testrun::debug_repr(escaped_text), "\"a\\tb\""},
      {"null char pointer", testrun::debug_repr(no_text), "null"},
      {"optional texts inside a range",
       testrun::debug_repr(std::vector<std::optional<std::string>>{"a", std::nullopt}),
       "[Some(\"a\"), None]"},
      {"ranges inside a map",
       testrun::debug_repr(std::map<std::string, std::vector<int>>{{"a", {1, 2}}, {"b", {}}}),
       "{\"a\": [1, 2], \"b\": []}"},
      {"pairs inside a range",
       testrun::debug_repr(std::vector<std::pair<int, std::string_view>>{{1, "a"}, {2, "b"}}),
       "[(1, \"a\"), (2, \"b\")]"},
      {"optional, null and variant inside a tuple",
       testrun::debug_repr(std::tuple<std::optional<int>, std::nullptr_t,
                                      std::variant<int, std::vector<std::string>>>{
           std::nullopt, nullptr, std::vector<std::string>{"v"}}),
       "(None, null, [\"v\"])"},
  });
}

TESTRUN_CASE(failed_checks_report_their_values) {
  // shorter is a prefix of longer, and vectors compare element by element, so longer <= shorter is
  // false only because of the extra 0 at the end.
  const std::vector<int> shorter{1, 3};
  const std::vector<int> longer{1, 3, 0};
  // The first elements decide the order of tuples: 1 is less than 2, so first >= second fails
  // whatever the texts are.
  const std::tuple<int, std::string> first{1, "a"};
  const std::tuple<int, std::string> second{2, "b"};
  // Compared with itself below, as are alternative and nowhere, so that the inequality check must
  // fail.
  const std::map<std::string, int> stock{{"mug", 2}};
  const std::variant<int, std::string> alternative{"x"};
  const int* const nowhere = nullptr;
  const std::vector<int> two{1, 2};
  const std::vector<int> empty;
  // Each check is run inside failure_of, so the table holds messages of checks that failed as
  // intended. In the tolerance rows, 1 and 1.25 are 0.25 apart, above 0.1; a difference with nan
  // is nan, which is not within even an infinite tolerance; and the distance between the two
  // infinities is infinite, above 1e308. The cast to void discards the element that element_at
  // would return if it did not fail.
  check_messages({
      {"equal, on texts", failure_of([] { TESTRUN_ASSERT_EQ(std::string("left\tside"), "right"); }),
       "assertion `left == right` failed\n  left: \"left\\tside\"\n right: \"right\""},
      {"equal, on optionals",
       failure_of([] { TESTRUN_ASSERT_EQ(std::optional<int>(), std::optional<int>(4)); }),
       "assertion `left == right` failed\n  left: None\n right: Some(4)"},
      {"not equal, on equal numbers", failure_of([] { TESTRUN_ASSERT_NE(3, 3); }),
       "assertion `left != right` failed\n  left: 3\n right: 3"},
      {"less, on equal numbers", failure_of([] { TESTRUN_ASSERT_LT(2, 2); }),
       "assertion `left < right` failed\n  left: 2\n right: 2"},
      {"less or equal, on ranges", failure_of([&] { TESTRUN_ASSERT_LE(longer, shorter); }),
       "assertion `left <= right` failed\n  left: [1, 3, 0]\n right: [1, 3]"},
      {"greater, on texts with control characters",
       failure_of([] { TESTRUN_ASSERT_GT(std::string("a\tb"), std::string("b\x1b")); }),
       "assertion `left > right` failed\n  left: \"a\\tb\"\n right: \"b\\u{1b}\""},
      {"greater or equal, on tuples", failure_of([&] { TESTRUN_ASSERT_GE(first, second); }),
       "assertion `left >= right` failed\n  left: (1, \"a\")\n right: (2, \"b\")"},
      {"less, on floating values", failure_of([] { TESTRUN_ASSERT_LT(0.1 + 0.2, 0.3); }),
       "assertion `left < right` failed\n  left: 0.30000000000000004\n right: 0.3"},
      {"not equal, on maps", failure_of([&] { TESTRUN_ASSERT_NE(stock, stock); }),
       "assertion `left != right` failed\n  left: {\"mug\": 2}\n right: {\"mug\": 2}"},
      {"not equal, on variants", failure_of([&] { TESTRUN_ASSERT_NE(alternative, alternative); }),
       "assertion `left != right` failed\n  left: \"x\"\n right: \"x\""},
      {"not equal, on null pointers", failure_of([&] { TESTRUN_ASSERT_NE(nowhere, nowhere); }),
       "assertion `left != right` failed\n  left: null\n right: null"},
      {"beyond the tolerance", failure_of([] { TESTRUN_ASSERT_NEAR(1.0, 1.25, 0.1); }),
       "assertion `|left - right| <= tolerance` failed\n      left: 1\n     right: 1.25\n "
       "tolerance: 0.1"},
      {"floats in their own form", failure_of([] { TESTRUN_ASSERT_NEAR(0.1F, 0.2F, 0.05F); }),
       "assertion `|left - right| <= tolerance` failed\n      left: 0.1\n     right: 0.2\n "
       "tolerance: 0.05"},
      {"left not a number", failure_of([] { TESTRUN_ASSERT_NEAR(NAN_VALUE, 1.0, INFINITE); }),
       "assertion `|left - right| <= tolerance` failed\n      left: nan\n     right: 1\n "
       "tolerance: inf"},
      {"both not a number", failure_of([] { TESTRUN_ASSERT_NEAR(NAN_VALUE, NAN_VALUE, 1.0); }),
       "assertion `|left - right| <= tolerance` failed\n      left: nan\n     right: nan\n "
       "tolerance: 1"},
      {"infinities of opposite sign",
       failure_of([] { TESTRUN_ASSERT_NEAR(-INFINITE, INFINITE, 1e308); }),
       "assertion `|left - right| <= tolerance` failed\n      left: -inf\n     right: inf\n "
       "tolerance: 1e+308"},
      {"index past the end", failure_of([&] { static_cast<void>(testrun::element_at(two, 5)); }),
       "index out of bounds: the len is 2 but the index is 5"},
      {"index into nothing", failure_of([&] { static_cast<void>(testrun::element_at(empty, 0)); }),
       "index out of bounds: the len is 0 but the index is 0"},
  });
}

// Two char pointers are compared by address, as the language compares them; two equal texts
// at different addresses would read as a failure without cause, so the addresses stand beside.
TESTRUN_CASE(failed_checks_of_two_char_pointers_show_their_addresses) {
  // Two named arrays are separate objects with different addresses. Two equal literals would not
  // do, since a compiler may store them once and the equality check would then pass.
  static const char first_mug[] = "mug";
  static const char second_mug[] = "mug";
  const char* const left = first_mug;
  const char* const right = second_mug;
  const char* const no_text = nullptr;
  // A char array that is not const, to check that an array operand is treated as a char pointer
  // too, with the array's own address shown.
  char writable[] = "mug";
  // Taking const void* drops the char type, so debug_repr gives the address and not the quoted
  // text.
  const auto at = [](const void* address) { return testrun::debug_repr(address); };
  // Put together at run time, because the addresses are not known before.
  const std::string equal_texts = "assertion `left == right` failed\n  left: \"mug\" at " +
                                  at(left) + "\n right: \"mug\" at " + at(right) +
                                  "\nboth are char pointers: their addresses are compared";
  // Both sides show the address of left, since the check compares that pointer with itself.
  const std::string same_address = "assertion `left != right` failed\n  left: \"mug\" at " +
                                   at(left) + "\n right: \"mug\" at " + at(left) +
                                   "\nboth are char pointers: their addresses are compared";
  // A null pointer has no text and shows no address beside it, but the closing note about
  // addresses remains.
  const std::string null_and_text =
      "assertion `left == right` failed\n  left: null\n right: " + std::string("\"mug\" at ") +
      at(right) + "\nboth are char pointers: their addresses are compared";
  const std::string array_and_pointer = "assertion `left == right` failed\n  left: \"mug\" at " +
                                        at(writable) + "\n right: \"mug\" at " + at(right) +
                                        "\nboth are char pointers: their addresses are compared";
  // Which array lies lower in memory is not fixed, so the two are sorted first; higher < lower is
  // then false however they were placed.
  const char* const lower = left < right ? left : right;
  const char* const higher = left < right ? right : left;
  const std::string ordered_expected = "assertion `left < right` failed\n  left: \"mug\" at " +
                                       at(higher) + "\n right: \"mug\" at " + at(lower) +
                                       "\nboth are char pointers: their addresses are compared";
  // The note about addresses is expected only where both sides are char pointers or arrays. In the
  // row with a std::string on the left the texts themselves are compared, "jam" against "mug", and
  // the plain message is expected.
  check_messages({
      {"equal texts at two addresses", failure_of([&] { TESTRUN_ASSERT_EQ(left, right); }),
       equal_texts},
      {"one address", failure_of([&] { TESTRUN_ASSERT_NE(left, left); }), same_address},
      {"a null pointer and a text", failure_of([&] { TESTRUN_ASSERT_EQ(no_text, right); }),
       null_and_text},
      {"an array and a pointer", failure_of([&] { TESTRUN_ASSERT_EQ(writable, right); }),
       array_and_pointer},
      {"ordered by address", failure_of([&] { TESTRUN_ASSERT_LT(higher, lower); }),
       ordered_expected},
      {"a std::string against a char pointer compares texts, as before",
       failure_of([&] { TESTRUN_ASSERT_EQ(std::string("jam"), right); }),
       "assertion `left == right` failed\n  left: \"jam\"\n right: \"mug\""},
      {"two null pointers", failure_of([&] { TESTRUN_ASSERT_NE(no_text, no_text); }),
       "assertion `left != right` failed\n  left: null\n right: null\nboth are char pointers: "
       "their addresses are compared"},
  });
}

TESTRUN_CASE(throw_checks_name_the_expression_and_what_was_thrown) {
  // The message quotes the expression as written in the source, so the newline character shows
  // there as the two characters of its escape, while the exception's text holds a real newline
  // that the message has to escape. The '?' row asks for std::exception, which parsing::Refusal
  // does not derive from, and so only the type's name can be reported.
  check_messages({
      {"nothing thrown",
       failure_of([] { TESTRUN_ASSERT_THROWS(parse_digit('7'), std::invalid_argument); }),
       "assertion failed: `parse_digit('7')` should throw `std::invalid_argument`, but nothing "
       "was thrown"},
      {"another exception",
       failure_of([] { TESTRUN_ASSERT_THROWS(parse_digit('x'), std::out_of_range); }),
       "assertion failed: `parse_digit('x')` should throw `std::out_of_range`, but it threw "
       "`std::invalid_argument` with what() \"not a digit: x\""},
      {"what() with a control character",
       failure_of([] { TESTRUN_ASSERT_THROWS(parse_digit('\n'), std::out_of_range); }),
       "assertion failed: `parse_digit('\\n')` should throw `std::out_of_range`, but it threw "
       "`std::invalid_argument` with what() \"not a digit: \\n\""},
      {"a value without text",
       failure_of([] { TESTRUN_ASSERT_THROWS(parse_digit('?'), std::exception); }),
       "assertion failed: `parse_digit('?')` should throw `std::exception`, but it threw "
       "`parsing::Refusal`"},
      {"no throw, an exception", failure_of([] { TESTRUN_ASSERT_NO_THROW(parse_digit('x')); }),
       "assertion failed: `parse_digit('x')` should not throw, but it threw "
       "`std::invalid_argument` with what() \"not a digit: x\""},
  });
}

// A value of a fundamental type, a C string or a std::string carries what happened in its value.
TESTRUN_CASE(throw_checks_show_a_thrown_value_of_a_plain_type) {
  // Static, as is shelf, so that the lambdas below can use them without capturing anything. The
  // const_cast in the writable row changes only the type of the thrown pointer; nothing writes
  // through it.
  static const char disk_full[] = "disk full";
  static const int shelf = 3;
  // The address differs between runs, so its text is taken here and joined to the expected
  // message.
  const std::string shelf_address = testrun::debug_repr(&shelf);
  // Type names are expected as the message spells them, such as `char const*` for a thrown
  // literal, which decays to a pointer when thrown. Values follow the same debug forms as
  // elsewhere: 'a' shows as 97, texts are quoted and escaped, and null pointers read null.
  check_messages({
      {"a number", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw 42); }),
       "assertion failed: `throw 42` should not throw, but it threw `int` with the value 42"},
      {"a C string", failure_of([] { TESTRUN_ASSERT_THROWS(throw "disk full", std::exception); }),
       "assertion failed: `throw \"disk full\"` should throw `std::exception`, but it threw "
       "`char const*` with the value \"disk full\""},
      {"a writable C string",
       failure_of([] { TESTRUN_ASSERT_NO_THROW(throw const_cast<char*>(disk_full)); }),
       "assertion failed: `throw const_cast<char*>(disk_full)` should not throw, but it threw "
       "`char*` with the value \"disk full\""},
      {"a std::string", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw std::string("tab\there")); }),
       "assertion failed: `throw std::string(\"tab\\there\")` should not throw, but it threw "
       "`std::string` with the value \"tab\\there\""},
      {"a negative long long", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw -7LL); }),
       "assertion failed: `throw -7LL` should not throw, but it threw `long long` with the value "
       "-7"},
      {"an unsigned number", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw 7U); }),
       "assertion failed: `throw 7U` should not throw, but it threw `unsigned int` with the "
       "value 7"},
      {"a double", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw 0.1 + 0.2); }),
       "assertion failed: `throw 0.1 + 0.2` should not throw, but it threw `double` with the "
       "value 0.30000000000000004"},
      {"a bool", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw false); }),
       "assertion failed: `throw false` should not throw, but it threw `bool` with the value "
       "false"},
      {"a char, as its number", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw 'a'); }),
       "assertion failed: `throw 'a'` should not throw, but it threw `char` with the value 97"},
      {"nullptr", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw nullptr); }),
       "assertion failed: `throw nullptr` should not throw, but it threw `decltype(nullptr)` "
       "with the value null"},
      {"a null C string", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw(const char*) nullptr); }),
       "assertion failed: `throw(const char*) nullptr` should not throw, but it threw `char "
       "const*` with the value null"},
      {"a pointer, as its address", failure_of([] { TESTRUN_ASSERT_NO_THROW(throw &shelf); }),
       "assertion failed: `throw &shelf` should not throw, but it threw `int const*` with the "
       "value " +
           shelf_address},
      {"a class without text is named only",
       failure_of([] { TESTRUN_ASSERT_NO_THROW(throw parsing::Refusal{}); }),
       "assertion failed: `throw parsing::Refusal{}` should not throw, but it threw "
       "`parsing::Refusal`"},
  });
}

TESTRUN_CASE(throw_checks_let_a_failed_check_through_unchanged) {
  // Both macros evaluate a call whose own assertion fails. If they handled that like any other
  // exception, the first could accept or rename it and the second would report a throw, and the
  // helper's message and position would be lost.
  const std::vector<testrun::CheckFailure> failures{
      failure_of([] { TESTRUN_ASSERT_THROWS(require_positive(0), std::exception); }),
      failure_of([] { TESTRUN_ASSERT_NO_THROW(require_positive(0)); }),
  };
  for (const testrun::CheckFailure& failure : failures) {
    // The operands are those of the helper's comparison: value is 0 on the left, the literal 0 on
    // the right.
    check_row("message", failure.message, "assertion failed: value > 0\n  left: 0\n right: 0");
    check_row("file", failure.position.file, THIS_FILE);
    // HELPER_CHECK_LINE is counted from its own definition, so the assertion in require_positive
    // must stay exactly two lines below it; a line added between them makes this fail.
    TESTRUN_ASSERT_EQ(failure.position.line, HELPER_CHECK_LINE);
  }
}

TESTRUN_CASE(checks_pass_when_their_relation_holds) {
  // The extra parentheses are needed because the preprocessor does not group by braces: the commas
  // inside them would split the macro's arguments.
  TESTRUN_ASSERT_EQ((Point{3, 4}), (Point{3, 4}));
  TESTRUN_ASSERT_EQ(std::string("same"), "same");
  TESTRUN_ASSERT_NE(1, 2);
  TESTRUN_ASSERT_LT(1, 2);
  // Equal operands test the edge of the relation, here and in the greater-or-equal check below.
  TESTRUN_ASSERT_LE(2, 2);
  TESTRUN_ASSERT_GT(std::string("b"), "a");
  TESTRUN_ASSERT_GE(2.0, 2.0);
  // The difference is exactly 0.5, as all three numbers are exact in binary, so this shows that
  // the tolerance itself is included.
  TESTRUN_ASSERT_NEAR(1.0, 1.5, 0.5);
  // The two sides are neighbouring doubles about 5.6e-17 apart, far within the tolerance, though
  // an exact comparison would fail.
  TESTRUN_ASSERT_NEAR(0.1 + 0.2, 0.3, 1e-15);
  // Infinity minus infinity is nan, which no tolerance admits, so this passes only if equal values
  // are accepted without relying on the difference.
  TESTRUN_ASSERT_NEAR(INFINITE, INFINITE, 0.0);
  TESTRUN_ASSERT_NEAR(1, 2, 1);
  TESTRUN_ASSERT_THROWS(parse_digit('x'), std::invalid_argument);
  // Naming a base class is enough: std::out_of_range derives from std::logic_error.
  TESTRUN_ASSERT_THROWS(throw std::out_of_range("derived"), std::logic_error);
  TESTRUN_ASSERT_THROWS(parse_digit('?'), parsing::Refusal);
  // A failed check is let through only when it is not what was asked for; naming CheckFailure
  // itself makes it the expected exception.
  TESTRUN_ASSERT_THROWS(require_positive(0), testrun::CheckFailure);
  TESTRUN_ASSERT_NO_THROW(parse_digit('7'));
  const std::vector<int> values{1, 2};
  TESTRUN_ASSERT_EQ(testrun::element_at(values, 1), 2);
  std::vector<int> writable{1};
  // element_at has to return a reference into the vector here, or the assignment would not reach
  // the element read back below.
  testrun::element_at(writable, 0) = 5;
  TESTRUN_ASSERT_EQ(writable.front(), 5);
}

// Each call below starts and ends at the same columns as the equality check on the first line,
// so every check must report that check's column, one line further down each time, in this file.
TESTRUN_CASE(failed_checks_record_their_position) {
  // Counts to the first row of the table, three lines down. The rows must stay one to a line and
  // padded as they are, which is why formatting is off; a line added between here and the first
  // row shifts every expected line.
  const std::uint32_t first_line = __LINE__ + 3;
  // clang-format off
  const std::vector<testrun::CheckFailure> failures{
      failure_of([] { TESTRUN_ASSERT_EQ(1,                         2); }),
      failure_of([] { TESTRUN_ASSERT_NE(1,                         1); }),
      failure_of([] { TESTRUN_ASSERT_LT(2,                         1); }),
      failure_of([] { TESTRUN_ASSERT_LE(2,                         1); }),
      failure_of([] { TESTRUN_ASSERT_GT(1,                         2); }),
      failure_of([] { TESTRUN_ASSERT_GE(1,                         2); }),
      failure_of([] { TESTRUN_ASSERT_NEAR(1.0,           2.0,    0.5); }),
      failure_of([] { TESTRUN_ASSERT_THROWS(parse_digit('7'),    int); }),
      failure_of([] { TESTRUN_ASSERT_NO_THROW(parse_digit('x')      ); }),
  };
  // clang-format on
  const testrun::SourcePosition& equality = failures.front().position;
  for (std::size_t at = 0; at < failures.size(); ++at) {
    const testrun::SourcePosition& position = failures[at].position;
    check_row("file", position.file, THIS_FILE);
    // Row number at stands that many lines below the first: the third check, at 2, must report
    // first_line + 2.
    TESTRUN_ASSERT_EQ(position.line, first_line + at);
    // Compared with the first check's column and not with a number, so the table can be indented
    // differently as a whole.
    TESTRUN_ASSERT_EQ(position.column, equality.column);
  }
  // The truth check's column differs between the compilers by one: its file and line are
  // checked.
  const std::uint32_t truth_line = __LINE__ + 1;
  const auto truth = failure_of([] { TESTRUN_ASSERT(1 + 1 == 3); });
  // truth_line names the line right after its own definition, so the two statements above must
  // stay adjacent.
  check_row("file", truth.position.file, THIS_FILE);
  TESTRUN_ASSERT_EQ(truth.position.line, truth_line);
}

TESTRUN_CASE(quoted_escapes_quotes_backslashes_and_controls) {
  struct Row {
    std::string_view label;
    std::string_view input;
    std::string_view expected;
  };
  using namespace std::string_view_literals;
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
