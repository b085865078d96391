// Checks that test code writes. A failing assertion (TESTRUN_ASSERT...) ends the running case
// with a message and the source position of the check; the runner catches that end on the
// case's thread, records the case as failed and goes on. A failing expectation
// (TESTRUN_EXPECT...) makes the same test and reports the same message at its own position, in
// order among the case's output, and lets the case go on; the case fails when it ends.
//
//   TESTRUN_ASSERT_EQ(card.status, "In Transit");   // equality, both values in debug form
//   TESTRUN_ASSERT_NE(a.id, b.id);                  // likewise !=, <, <=, >, >=:
//   TESTRUN_ASSERT_LT(age, limit);                  //   _NE, _LT, _LE, _GT, _GE
//   TESTRUN_ASSERT_NEAR(ratio, 0.25, 1e-9);         // |left - right| <= tolerance
//   TESTRUN_ASSERT(cards.size() == 3);              // a comparison: both values, as below
//   TESTRUN_ASSERT(!card.stale);                    // truth, message names the expression
//   TESTRUN_ASSERT_AS(!url.has_value(), "url.is_none()");  // truth, with any text to report
//   TESTRUN_ASSERT_THROWS(parse("x"), ParseError);  // throws ParseError or a type derived from it
//   TESTRUN_ASSERT_NO_THROW(parse("42"));           // throws nothing
//   TESTRUN_ASSERT_THROWS_WITH(parse("x"), "bad digit");  // its message (testrun/throws_with.hpp)
//   TESTRUN_ASSERT(ratio == testrun::approx(0.25));  // about equal (testrun/approx.hpp)
//   TESTRUN_ASSERT_THAT(name, testrun::starts_with("SKU-"));  // a predicate holds for the value
//   TESTRUN_EXPECT_EQ(total, 3997);                 // every check has its TESTRUN_EXPECT form
//   TESTRUN_ASSERT_CRASHES(parse(nullptr));         // the statement crashes (a signal, an
//   TESTRUN_ASSERT_CRASHES(parse(nullptr), "null"); //   exception code, std::terminate), its
//                                                   //   standard error holding the text if given
//   TESTRUN_ASSERT_EXITS(quit(3), 3);               // the statement ends the process with status 3
//   TESTRUN_ASSERT_EXITS(quit(3), 3, "bye");        //   and writes the text to standard error
//   const auto& card = testrun::element_at(cards, 0);      // checked indexing
//
// Messages of failed checks (values in debug form, see debug_form.hpp):
//
//   assertion `left == right` failed        (also !=, <, <=, >, >=)
//     left: "In Transit"
//    right: "Delivered"
//
//   assertion `left == right` failed        (two char pointers or arrays: compared, as the
//     left: "mug" at 0x55d0c1a2             language compares them, by address)
//    right: "mug" at 0x7ffd5a3c
//   both are char pointers: their addresses are compared
//
//   assertion `|left - right| <= tolerance` failed
//         left: 0.1
//        right: 0.3
//    tolerance: 0.01
//
//   assertion `predicate(value)` failed
//        value: "MUG-1"
//    predicate: starts_with("SKU-")
//
//   assertion failed: cards.size() == 3     (also !=, <, <=, >, >=; see expression_check.hpp)
//     left: 2
//    right: 3
//
//   assertion failed: !card.stale
//   assertion failed: `parse("x")` should throw `ParseError`, but nothing was thrown
//   assertion failed: `parse("x")` should throw `ParseError`, but it threw `std::out_of_range`
//     with what() "index 7"                                          (one line in the message)
//   assertion failed: `parse("42")` should not throw, but it threw `int`
//   assertion failed: `quit(3)` should exit with status 3, but it crashed: aborted (SIGABRT)
//   its standard error:                                   (what it wrote there, when anything)
//   ...
//   index out of bounds: the len is 0 but the index is 0
//
// A thrown value is named by its type, and a std::exception also by its what() text, quoted.
// A failed assertion inside the expression of THROWS or NO_THROW ends the case as that check,
// unchanged; only TESTRUN_ASSERT_THROWS(expression, testrun::CheckFailure) expects one (it needs
// testrun/check_failure.hpp).
// NEAR compares numbers as double (long double when one of them is), passes equal values (equal
// infinities too) and fails when either value is NaN. element_at refuses, at build time, a
// container that is destroyed at the end of the statement.
//
// The statement of a death check runs in a process of its own: the program started again (no
// fork, so other threads may be running cases), which runs the same case up to the same check
// and there runs the statement alone, its standard output going where the case's goes. It
// fails with "should crash, but it returned normally", "it exited with status 0", "it crashed:
// {what}", "it threw `std::runtime_error` with what() \"full\"", "it failed a check at
// {file}:{line}:{column}: {message}", "its process never reached the check" (a case whose path
// differs from run to run), or "its standard error does not contain `text`", followed by what
// the statement wrote to standard error. A statement with a comma outside parentheses goes in
// parentheses. Death checks stand on the case's own thread, in the order the case reaches them.
//
// A predicate is any callable that takes the value and returns something that converts to
// bool; the message describes it as written, or as it describes itself (the ready predicates of
// testrun/predicates.hpp). The context of TESTRUN_INFO and TESTRUN_CAPTURE (see
// testrun/detail/context.hpp) follows the message of every check that fails in its scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "testrun/approx.hpp"  // IWYU pragma: export
#include "testrun/debug_form.hpp"
#include "testrun/detail/context.hpp"    // IWYU pragma: export
#include "testrun/expression_check.hpp"  // IWYU pragma: export
#include "testrun/predicates.hpp"        // IWYU pragma: export
#include "testrun/source_position.hpp"   // IWYU pragma: export
#include "testrun/throws_with.hpp"       // IWYU pragma: export

namespace testrun {

// Thrown by a failing check to end the running case; defined in testrun/check_failure.hpp,
// which a test that expects a failed check includes.
struct CheckFailure;

// Ends the running case as failed with this message.
[[noreturn]] void fail_check(const char* message, const SourcePosition& position);

namespace detail {

// Each reports a failed check of the kind given: an assertion ends the case by throwing (unless
// a fixture is being torn down, where nothing may be thrown), an expectation is recorded and the
// function returns.
void fail_relation(CheckKind kind, const char* relation, DebugValue left, DebugValue right,
                   const SourcePosition& position);
// Two char pointers (or arrays) compare by address: each text is shown with its address.
void fail_address_relation(CheckKind kind, const char* relation, DebugValue left,
                           const void* left_address, DebugValue right, const void* right_address,
                           const SourcePosition& position);
void fail_near(CheckKind kind, DebugValue left, DebugValue right, DebugValue tolerance,
               const SourcePosition& position);
void fail_predicate(CheckKind kind, DebugValue value, DebugValue predicate,
                    const SourcePosition& position);
[[noreturn]] void fail_index(std::size_t length, std::size_t index, const SourcePosition& position);

// Called inside a handler: a failed check goes on unchanged, any other thrown value fails the
// check with a message naming it.
void fail_unexpected_throw(CheckKind kind, const char* expression, const char* expected_type,
                           const SourcePosition& position);
void fail_nothing_thrown(CheckKind kind, const char* expression, const char* expected_type,
                         const SourcePosition& position);
void fail_thrown(CheckKind kind, const char* expression, const SourcePosition& position);

// A death check: what the statement must do, as written.
enum class DeathExpected { crash, exit };
struct DeathCheck {
  CheckKind kind = CheckKind::assertion;
  DeathExpected expected = DeathExpected::crash;
  int status = 0;
  const char* statement = "";
  const char* text = nullptr;  // what its standard error must contain, if anything
};

constexpr const char* death_text() noexcept {
  return nullptr;
}
constexpr const char* death_text(const char* text) noexcept {
  return text;
}

// In the process a death check started, each check asks whether its statement is the one to
// run (counting the checks as the case reaches them); when it returns or throws (a failed
// check, say), the process tells so and ends. In any other process the check runs the
// statement elsewhere and judges the ending.
bool in_death_statement_process() noexcept;
bool death_statement_runs_here() noexcept;
[[noreturn]] void death_statement_returned() noexcept;
[[noreturn]] void death_statement_threw() noexcept;  // call it inside a handler
void check_death_elsewhere(const DeathCheck& check, const SourcePosition& position);

template <typename Statement>
void check_death(const DeathCheck& check, const Statement& statement,
                 const SourcePosition& position) {
  if (in_death_statement_process()) {
    if (death_statement_runs_here()) {
      try {
        statement();
      } catch (...) {
        death_statement_threw();
      }
      death_statement_returned();
    }
    return;
  }
  check_death_elsewhere(check, position);
}

template <typename T>
concept not_lvalue_reference = !std::is_lvalue_reference_v<T>;

template <CheckKind Kind, typename Relation, typename L, typename R>
void check_relation(const L& left, const R& right, const SourcePosition& position) {
  if (!Relation::holds(left, right)) {
    if constexpr (char_pointer<std::decay_t<L>> && char_pointer<std::decay_t<R>>) {
      const char* const left_address = left;
      const char* const right_address = right;
      fail_address_relation(Kind, Relation::text, debug_value(left), left_address,
                            debug_value(right), right_address, position);
    } else {
      fail_relation(Kind, Relation::text, debug_value(left), debug_value(right), position);
    }
  }
}

template <CheckKind Kind, typename L, typename R, typename Tolerance>
void check_near(const L& left, const R& right, const Tolerance& tolerance,
                const SourcePosition& position) {
  static_assert(
      std::is_arithmetic_v<L> && std::is_arithmetic_v<R> && std::is_arithmetic_v<Tolerance>,
      "TESTRUN_ASSERT_NEAR compares numbers");
  // double, or long double when one of the three is.
  using Number = std::common_type_t<double, L, R, Tolerance>;
  const auto a = static_cast<Number>(left);
  const auto b = static_cast<Number>(right);
  const Number distance = a > b ? a - b : b - a;
  if (!(a == b || distance <= static_cast<Number>(tolerance))) {
    fail_near(Kind, debug_value(left), debug_value(right), debug_value(tolerance), position);
  }
}

// The text of a failed truth check, evaluated only once the condition is false.
template <CheckKind Kind, text_like Text>
void fail_truth_as(const Text& text, const SourcePosition& position) {
  const TextSpan span = text_span(text);
  fail_truth(Kind, span.data, span.length, position);
}

template <CheckKind Kind, typename Expected, typename Body>
void check_throws(const Body& body, const char* expression, const char* expected_type,
                  const SourcePosition& position) {
  try {
    body();
  } catch (const Expected&) {
    return;
  } catch (...) {
    fail_unexpected_throw(Kind, expression, expected_type, position);
    return;
  }
  fail_nothing_thrown(Kind, expression, expected_type, position);
}

template <CheckKind Kind, typename Body>
void check_no_throw(const Body& body, const char* expression, const SourcePosition& position) {
  try {
    body();
  } catch (...) {
    fail_thrown(Kind, expression, position);
  }
}

template <CheckKind Kind, typename Value, typename Predicate>
void check_that(const Value& value, const Predicate& predicate, const char* written,
                const SourcePosition& position) {
  if (!static_cast<bool>(predicate(value))) {
    fail_predicate(Kind, debug_value(value), predicate_description(predicate, written), position);
  }
}

// The number of elements of a container or a built-in array.
template <typename Container>
std::size_t element_count(const Container& container) {
  if constexpr (std::is_array_v<Container>) {
    return std::extent_v<Container>;
  } else {
    return static_cast<std::size_t>(container.size());
  }
}

}  // namespace detail

// Returns the element at index, or ends the case with "index out of bounds" when the container
// is too short.
template <typename Container>
decltype(auto) element_at(Container& container, std::size_t index,
                          const SourcePosition& position = SourcePosition::current()) {
  if (index >= detail::element_count(container)) {
    detail::fail_index(detail::element_count(container), index, position);
  }
  return container[index];
}

// A temporary container is destroyed at the end of the statement, so the reference element_at
// returns would dangle. Compilers quote the line that names the function when they refuse a call.
template <detail::not_lvalue_reference Container>
decltype(auto) element_at(  // refused: a temporary container dies before its element is used
    Container&& container, std::size_t index,
    const SourcePosition& position = SourcePosition::current()) = delete;

}  // namespace testrun

// The checks. Each one's arguments stand in its own macro, never passed on to another, so that
// an argument holding a macro call is not split again at the commas it expands to.
#define TESTRUN_ASSERT_EQ(left, right)                                       \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::assertion, \
                                    ::testrun::detail::Equal>(               \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_NE(left, right)                                       \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::assertion, \
                                    ::testrun::detail::NotEqual>(            \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_LT(left, right)                                        \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::assertion,  \
                                    ::testrun::detail::Less>((left), (right), \
                                                             ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_LE(left, right)                                       \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::assertion, \
                                    ::testrun::detail::LessEqual>(           \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_GT(left, right)                                       \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::assertion, \
                                    ::testrun::detail::Greater>(             \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_GE(left, right)                                       \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::assertion, \
                                    ::testrun::detail::GreaterEqual>(        \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_NEAR(left, right, tolerance)                       \
  ::testrun::detail::check_near<::testrun::detail::CheckKind::assertion>( \
      (left), (right), (tolerance), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_THROWS(expression, Type)                                   \
  ::testrun::detail::check_throws<::testrun::detail::CheckKind::assertion, Type>( \
      [&] { static_cast<void>(expression); }, #expression, #Type,                 \
      ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_NO_THROW(expression)                                   \
  ::testrun::detail::check_no_throw<::testrun::detail::CheckKind::assertion>( \
      [&] { static_cast<void>(expression); }, #expression, ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_AS(condition, text)                                                  \
  ((condition) ? static_cast<void>(0)                                                       \
               : ::testrun::detail::fail_truth_as<::testrun::detail::CheckKind::assertion>( \
                     (text), ::testrun::SourcePosition::current()))
// The expression may hold commas inside brackets (a template's arguments, a braced list), so it
// is everything between the parentheses; testrun/expression_check.hpp takes it apart.
#define TESTRUN_ASSERT(...)                                                     \
  TESTRUN_DETAIL_TAKE_APART_BEGIN                                               \
  ::testrun::detail::check_expression<::testrun::detail::CheckKind::assertion>( \
      (::testrun::detail::ExpressionStart{}->*__VA_ARGS__), #__VA_ARGS__,       \
      ::testrun::SourcePosition::current()) TESTRUN_DETAIL_TAKE_APART_END
// The predicate may hold commas (a lambda's captures), so it is everything after the value.
#define TESTRUN_ASSERT_THAT(value, ...)                                   \
  ::testrun::detail::check_that<::testrun::detail::CheckKind::assertion>( \
      (value), (__VA_ARGS__), #__VA_ARGS__, ::testrun::SourcePosition::current())

#define TESTRUN_EXPECT_EQ(left, right)                                         \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::expectation, \
                                    ::testrun::detail::Equal>(                 \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_NE(left, right)                                         \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::expectation, \
                                    ::testrun::detail::NotEqual>(              \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_LT(left, right)                                         \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::expectation, \
                                    ::testrun::detail::Less>((left), (right),  \
                                                             ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_LE(left, right)                                         \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::expectation, \
                                    ::testrun::detail::LessEqual>(             \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_GT(left, right)                                         \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::expectation, \
                                    ::testrun::detail::Greater>(               \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_GE(left, right)                                         \
  ::testrun::detail::check_relation<::testrun::detail::CheckKind::expectation, \
                                    ::testrun::detail::GreaterEqual>(          \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_NEAR(left, right, tolerance)                         \
  ::testrun::detail::check_near<::testrun::detail::CheckKind::expectation>( \
      (left), (right), (tolerance), ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_THROWS(expression, Type)                                     \
  ::testrun::detail::check_throws<::testrun::detail::CheckKind::expectation, Type>( \
      [&] { static_cast<void>(expression); }, #expression, #Type,                   \
      ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_NO_THROW(expression)                                     \
  ::testrun::detail::check_no_throw<::testrun::detail::CheckKind::expectation>( \
      [&] { static_cast<void>(expression); }, #expression, ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_AS(condition, text)                                                    \
  ((condition) ? static_cast<void>(0)                                                         \
               : ::testrun::detail::fail_truth_as<::testrun::detail::CheckKind::expectation>( \
                     (text), ::testrun::SourcePosition::current()))
#define TESTRUN_EXPECT(...)                                                       \
  TESTRUN_DETAIL_TAKE_APART_BEGIN                                                 \
  ::testrun::detail::check_expression<::testrun::detail::CheckKind::expectation>( \
      (::testrun::detail::ExpressionStart{}->*__VA_ARGS__), #__VA_ARGS__,         \
      ::testrun::SourcePosition::current()) TESTRUN_DETAIL_TAKE_APART_END
#define TESTRUN_EXPECT_THAT(value, ...)                                     \
  ::testrun::detail::check_that<::testrun::detail::CheckKind::expectation>( \
      (value), (__VA_ARGS__), #__VA_ARGS__, ::testrun::SourcePosition::current())

// The statement's optional text is everything after it (and after the status of _EXITS).
#define TESTRUN_ASSERT_CRASHES(statement, ...)                                              \
  ::testrun::detail::check_death(                                                           \
      ::testrun::detail::DeathCheck{::testrun::detail::CheckKind::assertion,                \
                                    ::testrun::detail::DeathExpected::crash, 0, #statement, \
                                    ::testrun::detail::death_text(__VA_ARGS__)},            \
      [&] { statement; }, ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_EXITS(statement, status, ...)                                              \
  ::testrun::detail::check_death(                                                                 \
      ::testrun::detail::DeathCheck{::testrun::detail::CheckKind::assertion,                      \
                                    ::testrun::detail::DeathExpected::exit, (status), #statement, \
                                    ::testrun::detail::death_text(__VA_ARGS__)},                  \
      [&] { statement; }, ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_CRASHES(statement, ...)                                              \
  ::testrun::detail::check_death(                                                           \
      ::testrun::detail::DeathCheck{::testrun::detail::CheckKind::expectation,              \
                                    ::testrun::detail::DeathExpected::crash, 0, #statement, \
                                    ::testrun::detail::death_text(__VA_ARGS__)},            \
      [&] { statement; }, ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_EXITS(statement, status, ...)                                              \
  ::testrun::detail::check_death(                                                                 \
      ::testrun::detail::DeathCheck{::testrun::detail::CheckKind::expectation,                    \
                                    ::testrun::detail::DeathExpected::exit, (status), #statement, \
                                    ::testrun::detail::death_text(__VA_ARGS__)},                  \
      [&] { statement; }, ::testrun::SourcePosition::current())

// Context shown with every check that fails while the scope it stands in lasts, innermost
// last. The parts are evaluated only when a check fails, so they should be plain expressions.
// TESTRUN_INFO("row ", index) writes a line of its parts, texts as they are and other values in
// their debug form: "row 3". TESTRUN_CAPTURE(name, total) writes a line per expression in the
// form `expression = debug form`: name = "mug", then total = 3997.
#define TESTRUN_INFO(...)                                                      \
  const ::testrun::detail::ContextScope TESTRUN_DETAIL_UNIQUE(testrun_info_) { \
    [&](::testrun::detail::DebugOut& testrun_out) {                            \
      ::testrun::detail::write_parts(testrun_out, __VA_ARGS__);                \
    }                                                                          \
  }
#define TESTRUN_CAPTURE(...)                                                      \
  const ::testrun::detail::ContextScope TESTRUN_DETAIL_UNIQUE(testrun_capture_) { \
    [&](::testrun::detail::DebugOut& testrun_out) {                               \
      ::testrun::detail::write_captures(testrun_out, #__VA_ARGS__, __VA_ARGS__);  \
    }                                                                             \
  }
