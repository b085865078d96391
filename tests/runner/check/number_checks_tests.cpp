// Numbers in checks: equality of floats and doubles within 4 units in the last place, the
// approximate value on either side of a comparison, and the checks of a thrown value's message.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "row_check.hpp"
#include "testrun/check.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/testrun.hpp"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
// The smallest positive double, so its small multiples are neighbouring values: from -2 * denormal
// to 2 * denormal is 4 steps, and from -3 * denormal to 3 * denormal is 6.
constexpr double denormal = std::numeric_limits<double>::denorm_min();

// The number n units in the last place above (or below, for a negative n) value.
double units_away(double value, int n) {
  // Steps through neighbouring doubles because their spacing varies: just above 1.0 they lie twice
  // as far apart as just below it, so adding a fixed amount would miscount. A positive n is
  // counted down to 0 here, which leaves the second loop idle.
  for (; n > 0; --n) {
    value = std::nextafter(value, infinity);
  }
  for (; n < 0; ++n) {
    value = std::nextafter(value, -infinity);
  }
  return value;
}

// Needs the float infinity: with the double one nextafter would work in double, and its far
// smaller step would round back to the same float. There is no downward loop, so a negative n
// returns value unchanged.
float units_away(float value, int n) {
  for (; n > 0; --n) {
    value = std::nextafter(value, std::numeric_limits<float>::infinity());
  }
  return value;
}

// Whether each form of equality check passes: _EQ, the expression's ==, and the != forms
// failing exactly when those pass.
template <typename L, typename R>
bool equal_in_every_form(const L& left, const R& right, std::string_view label) {
  const bool eq = testrun::detail::Equal::holds(left, right);
  // ->* binds tighter than ==, so left is captured by ExpressionStart first and the == then
  // applies to that capture, with right as its other side. The cast turns the outcome into a plain
  // bool.
  const bool expression = static_cast<bool>(testrun::detail::ExpressionStart{}->*left == right);
  const bool ne = testrun::detail::NotEqual::holds(left, right);
  const bool expression_ne = static_cast<bool>(testrun::detail::ExpressionStart{}->*left != right);
  // eq and expression must agree, and each != form must be the opposite of its ==. In the order
  // computed, NaN against NaN gives false, false, true, true, and 0.1 + 0.2 against 0.3 gives
  // true, true, false, false.
  if (eq != expression || ne == eq || expression_ne == expression) {
    testrun::fail_check(std::string(label) + ": the forms of equality disagree",
                        testrun::SourcePosition::current());
  }
  return eq;
}

// Returns the text of the CheckFailure that check raises. Other exceptions travel on to the case,
// and a check that passes ends in fail_check.
template <typename Check>
std::string message_of(Check check) {
  try {
    check();
  } catch (const testrun::CheckFailure& failure) {
    return failure.message;
  }
  testrun::fail_check("the check did not fail", testrun::SourcePosition::current());
}

// Turns a check into a bool for the tables. Catching CheckFailure alone matters: if the statement
// under test let its own exception out of the check, that would escape from here and not be
// counted as a mere false.
template <typename Check>
bool passes(Check check) {
  try {
    check();
  } catch (const testrun::CheckFailure&) {
    return false;
  }
  return true;
}

struct OwnError {};

}  // namespace

TESTRUN_CASE(floats_and_doubles_are_equal_within_four_units_in_the_last_place) {
  struct Row {
    std::string_view label;
    bool equal;
    bool expected;
  };
  // 0.1 + 0.2 lies one step above 0.3, inside the 4 allowed. 0.1f widened to double is about a
  // hundred million steps from 0.1, so that pair is unequal. Infinity is the next value after the
  // largest double, yet the two must differ, so counting steps alone does not decide equality.
  const std::vector<Row> rows{
      {"0.1 + 0.2 against 0.3", equal_in_every_form(0.1 + 0.2, 0.3, "sum"), true},
      {"4 units above", equal_in_every_form(units_away(1.0, 4), 1.0, "4 above"), true},
      {"4 units below", equal_in_every_form(units_away(1.0, -4), 1.0, "4 below"), true},
      {"5 units above", equal_in_every_form(units_away(1.0, 5), 1.0, "5 above"), false},
      {"a float 4 units above", equal_in_every_form(units_away(1.0f, 4), 1.0f, "float 4"), true},
      {"a float 5 units above", equal_in_every_form(units_away(1.0f, 5), 1.0f, "float 5"), false},
      {"a float against a double, as a double", equal_in_every_form(0.1f, 0.1, "float and double"),
       false},
      {"an integer against a double", equal_in_every_form(3, units_away(3.0, 2), "int"), true},
      {"+0 and -0", equal_in_every_form(0.0, -0.0, "zeros"), true},
      {"-0 and the smallest denormal", equal_in_every_form(-0.0, denormal, "-0 denormal"), true},
      {"denormals across zero, 4 units apart",
       equal_in_every_form(-2 * denormal, 2 * denormal, "across zero 4"), true},
      {"denormals across zero, 6 units apart",
       equal_in_every_form(-3 * denormal, 3 * denormal, "across zero 6"), false},
      {"negative numbers 3 units apart", equal_in_every_form(-1.0, units_away(-1.0, 3), "negative"),
       true},
      {"a number and its negation", equal_in_every_form(-1.0, 1.0, "negation"), false},
      {"NaN and NaN", equal_in_every_form(not_a_number, not_a_number, "nan"), false},
      {"NaN and a number", equal_in_every_form(not_a_number, 1.0, "not_a_number number"), false},
      {"infinity and infinity", equal_in_every_form(infinity, infinity, "infinity"), true},
      {"infinity and the largest number",
       equal_in_every_form(infinity, std::numeric_limits<double>::max(), "infinity max"), false},
      {"infinity and minus infinity",
       equal_in_every_form(infinity, -infinity, "infinity -infinity"), false},
      {"large numbers 2 units apart", equal_in_every_form(1e300, units_away(1e300, 2), "large"),
       true},
      {"integers stay exact", equal_in_every_form(7, 8, "integers"), false},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.equal, row.expected);
  }
}

TESTRUN_CASE(a_failed_float_equality_keeps_its_message) {
  check_row("_EQ", message_of([] { TESTRUN_ASSERT_EQ(1.0, 1.5); }),
            std::string("assertion `left == right` failed\n  left: 1\n right: 1.5"));
  // Five steps of 2^-52 add about 1.11e-15 to 1, and 1.000000000000001 is the shortest text that
  // reads back as that same double.
  check_row("expression", message_of([] { TESTRUN_ASSERT(units_away(1.0, 5) == 1.0); }),
            std::string("assertion failed: units_away(1.0, 5) == 1.0\n  left: "
                        "1.000000000000001\n right: 1"));
  check_row("_NE within 4 units", message_of([] { TESTRUN_ASSERT_NE(0.1 + 0.2, 0.3); }),
            std::string("assertion `left != right` failed\n  left: 0.30000000000000004\n right: "
                        "0.3"));
}

TESTRUN_CASE(an_approximate_value_matches_within_its_margin_or_share) {
  using testrun::approx;
  struct Row {
    std::string_view label;
    bool matches;
    bool expected;
  };
  // A margin is an absolute distance and includes its edge: -40 is exactly 100 from 60 and
  // matches, -40.5 does not. An epsilon is a share of the value: 0.01 of 100 allows 1, so 101
  // matches and 101.5 does not. A share of 0 is 0, which is why approx(0.0) needs a margin or a
  // scale to accept a tiny number. The ordered forms also accept a value that is about equal, as
  // in 1.0 + 1e-9 <= approx(1.0).
  const std::vector<Row> rows{
      {"the same value", 1.5 == approx(1.5), true},
      {"within the default share", 1.5 * (1 + 1e-6) == approx(1.5), true},
      {"beyond the default share", 1.5 * (1 + 1e-4) == approx(1.5), false},
      {"on the left side", approx(1.5) == 1.5 * (1 + 1e-6), true},
      {"!= is its negation", 1.5 * (1 + 1e-4) != approx(1.5), true},
      {"zero against a tiny number, no margin", 1e-12 == approx(0.0), false},
      {"zero against a tiny number, a margin", 1e-12 == approx(0.0).margin(1e-9), true},
      {"a margin of exactly the distance", 1.25 == approx(1.0).margin(0.25), true},
      {"a large margin", -40.0 == approx(60.0).margin(100), true},
      {"a large margin, just beyond", -40.5 == approx(60.0).margin(100), false},
      {"an epsilon of 1%", 101.0 == approx(100.0).epsilon(0.01), true},
      {"an epsilon of 1%, beyond", 101.5 == approx(100.0).epsilon(0.01), false},
      {"scale widens the share near zero", 1e-6 == approx(0.0).scale(1.0), true},
      {"negative numbers around zero", -1e-7 == approx(1e-7).margin(1e-6), true},
      {"negative against positive", -1.0 == approx(1.0), false},
      {"a float", 0.1f == approx(0.1), true},
      {"an integer", 3 == approx(3.0000001), true},
      {"NaN", not_a_number == approx(not_a_number), false},
      {"NaN with a large margin", not_a_number == approx(1.0).margin(1e300), false},
      {"infinity", infinity == approx(infinity), true},
      {"infinity against minus infinity", -infinity == approx(infinity).margin(1e300), false},
      {"a number against infinity", 1e308 == approx(infinity), false},
      {"a denormal against zero", denormal == approx(0.0), false},
      {"a denormal against -0 with a margin", denormal == approx(-0.0).margin(denormal), true},
      {"<= below", 0.5 <= approx(1.0), true},
      {"<= just above, about equal", 1.0 + 1e-9 <= approx(1.0), true},
      {"<= above", 1.1 <= approx(1.0), false},
      {">= above", 1.1 >= approx(1.0), true},
      {">= below", 0.9 >= approx(1.0), false},
      {"approx <= above", approx(1.0) <= 1.1, true},
      {"approx >= above", approx(1.0) >= 1.1, false},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.matches, row.expected);
  }
}

TESTRUN_CASE(an_approximate_value_works_in_every_check_and_shows_as_written) {
  using testrun::approx;
  // About 1e-8 above 0.25, which is far more than 4 units in the last place, so the equality
  // checks against approx(0.25) pass through its share and not through ordinary equality.
  const double ratio = 0.25000001;
  TESTRUN_ASSERT(ratio == approx(0.25));
  TESTRUN_ASSERT(approx(0.25) == ratio);
  TESTRUN_ASSERT_EQ(ratio, approx(0.25));
  TESTRUN_ASSERT_NE(ratio, approx(0.3));
  // ratio is slightly greater than 0.25, so this holds just because about equal counts as <=.
  TESTRUN_ASSERT_LE(ratio, approx(0.25));
  TESTRUN_ASSERT_GE(approx(0.3), ratio);
  check_row("expression", message_of([&] { TESTRUN_ASSERT(ratio == approx(0.3)); }),
            std::string("assertion failed: ratio == approx(0.3)\n  left: 0.25000001\n right: "
                        "approx(0.3)"));
  // Neither setting bridges the gap: the values are about 0.05 apart, while the margin allows
  // 0.001 and 1% of 0.3 is 0.003. The message lists both settings after the value.
  check_row("_EQ with settings",
            message_of([&] { TESTRUN_ASSERT_EQ(ratio, approx(0.3).epsilon(0.01).margin(0.001)); }),
            std::string("assertion `left == right` failed\n  left: 0.25000001\n right: "
                        "approx(0.3).epsilon(0.01).margin(0.001)"));
  check_row("scale", testrun::debug_repr(approx(-2).scale(1)), std::string("approx(-2).scale(1)"));
  check_row("in a range", testrun::debug_repr(std::vector{approx(1), approx(2.5)}),
            std::string("[approx(1), approx(2.5)]"));
}

TESTRUN_CASE(an_approximate_value_refuses_settings_out_of_range) {
  using testrun::approx;
  // Runs one setter and returns the text of its std::domain_error, or the marker "no refusal",
  // which lets the last row use the same check for values that must be accepted. The text is
  // copied out because error need not outlive the handler.
  const auto refusal = [](auto set) {
    try {
      set();
    } catch (const std::domain_error& error) {
      return std::string(error.what());
    }
    return std::string("no refusal");
  };
  check_row("negative margin", refusal([] { return approx(1).margin(-1); }),
            std::string("approx: margin must be 0 or more, not -1"));
  // NaN compares false with every number, so a test for margin < 0 alone would let it through;
  // this row requires it to be refused.
  check_row("NaN margin", refusal([] { return approx(1).margin(not_a_number); }),
            std::string("approx: margin must be 0 or more, not nan"));
  check_row("epsilon above 1", refusal([] { return approx(1).epsilon(1.5); }),
            std::string("approx: epsilon must be from 0 to 1, not 1.5"));
  check_row("negative epsilon", refusal([] { return approx(1).epsilon(-0.1); }),
            std::string("approx: epsilon must be from 0 to 1, not -0.1"));
  check_row("negative scale", refusal([] { return approx(1).scale(-2); }),
            std::string("approx: scale must be 0 or more, not -2"));
  check_row("edges are taken", refusal([] { return approx(1).epsilon(0).epsilon(1).margin(0); }),
            std::string("no refusal"));
}

TESTRUN_CASE(a_throws_with_check_compares_the_thrown_message) {
  struct Row {
    std::string_view label;
    bool passed;
    bool expected;
  };
  // The string built with length 3 holds a, a zero and b, and must not match "a", which a
  // comparison of C strings would accept. An int or a null C string has no text to compare, so
  // those rows fail even against "3" and "". A statement that throws nothing fails too, although
  // the wanted message is empty.
  const std::vector<Row> rows{
      {"a std::exception's what()",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw std::runtime_error("full"), "full"); }), true},
      {"another what()",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw std::runtime_error("full"), "ful"); }), false},
      {"a std::string",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw std::string("gone"), "gone"); }), true},
      {"a std::string holding a zero",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw std::string("a\0b", 3), "a"); }), false},
      {"a C string", passes([] { TESTRUN_ASSERT_THROWS_WITH(throw "gone", "gone"); }), true},
      {"a text of the standard library as the wanted message",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw "gone", std::string("gone")); }), true},
      {"an empty message",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw std::runtime_error(""), ""); }), true},
      {"a predicate", passes([] {
         TESTRUN_ASSERT_THROWS_WITH(throw std::invalid_argument("bad digit"),
                                    testrun::starts_with("bad"));
       }),
       true},
      {"a predicate that fails", passes([] {
         TESTRUN_ASSERT_THROWS_WITH(throw std::invalid_argument("bad digit"),
                                    testrun::contains("row"));
       }),
       false},
      {"a lambda with captures", passes([] {
         const std::string wanted = "bad";
         // The comma in [&, wanted] stands in square brackets, which the preprocessor does not
         // protect, so the lambda arrives in two pieces and the macro has to join them again.
         TESTRUN_ASSERT_THROWS_WITH(throw "bad",
                                    [&, wanted](std::string_view m) { return m == wanted; });
       }),
       true},
      {"a thrown int, whatever the text", passes([] { TESTRUN_ASSERT_THROWS_WITH(throw 3, "3"); }),
       false},
      {"a thrown null C string",
       passes([] { TESTRUN_ASSERT_THROWS_WITH(throw static_cast<const char*>(nullptr), ""); }),
       false},
      {"nothing thrown", passes([] { TESTRUN_ASSERT_THROWS_WITH(static_cast<void>(0), ""); }),
       false},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.passed, row.expected);
  }
}

TESTRUN_CASE(a_failed_throws_with_check_says_what_was_thrown) {
  struct Row {
    std::string_view label;
    std::string message;
    std::string expected;
  };
  // How the thrown value is described depends on its type: what() for a std::exception, the value
  // for a string, C string or int, and the bare type name for OwnError. The statement and a
  // predicate written as a lambda are quoted from the source.
  const std::vector<Row> rows{
      {"another message", message_of([] {
         TESTRUN_ASSERT_THROWS_WITH(throw std::out_of_range("index 7"), "index 8");
       }),
       "assertion failed: `throw std::out_of_range(\"index 7\")` should throw with the message "
       "\"index 8\", but it threw `std::out_of_range` with what() \"index 7\""},
      {"a predicate", message_of([] {
         TESTRUN_ASSERT_THROWS_WITH(throw std::string("x"), testrun::ends_with("y"));
       }),
       "assertion failed: `throw std::string(\"x\")` should throw with a message that satisfies "
       "ends_with(\"y\"), but it threw `std::string` with the value \"x\""},
      {"an int", message_of([] { TESTRUN_ASSERT_THROWS_WITH(throw 13, "13"); }),
       "assertion failed: `throw 13` should throw with the message \"13\", but it threw `int` "
       "with the value 13"},
      {"a class of its own",
       message_of([] { TESTRUN_ASSERT_THROWS_WITH(throw OwnError{}, "own"); }),
       "assertion failed: `throw OwnError{}` should throw with the message \"own\", but it threw "
       "`(anonymous namespace)::OwnError`"},
      {"nothing thrown",
       message_of([] { TESTRUN_ASSERT_THROWS_WITH(static_cast<void>(0), "full"); }),
       "assertion failed: `static_cast<void>(0)` should throw with the message \"full\", but "
       "nothing was thrown"},
      {"a written predicate",
       message_of([] { TESTRUN_ASSERT_THROWS_WITH(throw "a", [](const char*) { return false; }); }),
       "assertion failed: `throw \"a\"` should throw with a message that satisfies [](const char*) "
       "{ return false; }, but it threw `char const*` with the value \"a\""},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.message, row.expected);
  }
}

TESTRUN_CASE(a_failed_check_inside_a_throws_with_statement_ends_the_case_as_itself) {
  // The inner check throws CheckFailure while the outer one is watching the statement, and the
  // outer one must let it through. Treated as the thrown value, it would have its message compared
  // with "anything", and the report would describe the wrong failure.
  const std::string message =
      message_of([] { TESTRUN_ASSERT_THROWS_WITH(TESTRUN_ASSERT_EQ(1, 2), "anything"); });
  check_row("inner check", message,
            std::string("assertion `left == right` failed\n  left: 1\n right: 2"));
}
