// Checks that test code writes. A failing check ends the running case with a message and the
// source position of the check; the runner catches that end on the case's thread, records the
// case as failed and goes on.
//
//   TESTRUN_ASSERT_EQ(card.status, "In Transit");   // equality, both values in debug form
//   TESTRUN_ASSERT_NE(a.id, b.id);                  // likewise !=, <, <=, >, >=:
//   TESTRUN_ASSERT_LT(age, limit);                  //   _NE, _LT, _LE, _GT, _GE
//   TESTRUN_ASSERT_NEAR(ratio, 0.25, 1e-9);         // |left - right| <= tolerance
//   TESTRUN_ASSERT(!card.stale);                    // truth, message names the expression
//   TESTRUN_ASSERT_AS(!url.has_value(), "url.is_none()");  // truth, with the text to report
//   TESTRUN_ASSERT_THROWS(parse("x"), ParseError);  // throws ParseError or a type derived from it
//   TESTRUN_ASSERT_NO_THROW(parse("42"));           // throws nothing
//   const auto& card = testrun::element_at(cards, 0);      // checked indexing
//
// Messages of failed checks (values in debug form, see debug_form.hpp):
//
//   assertion `left == right` failed        (also !=, <, <=, >, >=)
//     left: "In Transit"
//    right: "Delivered"
//
//   assertion `|left - right| <= tolerance` failed
//         left: 0.1
//        right: 0.3
//    tolerance: 0.01
//
//   assertion failed: !card.stale
//   assertion failed: `parse("x")` should throw `ParseError`, but nothing was thrown
//   assertion failed: `parse("x")` should throw `ParseError`, but it threw `std::out_of_range`
//     with what() "index 7"                                          (one line in the message)
//   assertion failed: `parse("42")` should not throw, but it threw `int`
//   index out of bounds: the len is 0 but the index is 0
//
// A thrown value is named by its type, and a std::exception also by its what() text, quoted.
// A failed check inside the expression of THROWS or NO_THROW ends the case as that check,
// unchanged; only TESTRUN_ASSERT_THROWS(expression, testrun::CheckFailure) expects one (it needs
// testrun/check_failure.hpp).
// NEAR compares numbers as double (long double when one of them is), passes equal values (equal
// infinities too) and fails when either value is NaN. element_at refuses, at build time, a
// container that is destroyed at the end of the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <type_traits>

#include "testrun/debug_form.hpp"

namespace testrun {

// Where a check stands in the source; file is relative to the workspace root.
//
// g++ names the first character of a check macro and the opening parenthesis of a call;
// clang 14 (which lacks std::source_location with libstdc++) names the last character of a
// check macro and the first character of a called function's name.
struct SourcePosition {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

#if defined(__cpp_lib_source_location)
  static constexpr SourcePosition current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#else
  static constexpr SourcePosition current(const char* file = __builtin_FILE(),
                                          std::uint32_t line = __builtin_LINE(),
                                          std::uint32_t column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#endif
};

// Thrown by a failing check to end the running case; defined in testrun/check_failure.hpp,
// which a test that expects a failed check includes.
struct CheckFailure;

// Ends the running case as failed with this message.
[[noreturn]] void fail_check(const char* message, const SourcePosition& position);

namespace detail {

// A comparison a check makes, and how its message writes it.
#define TESTRUN_DETAIL_RELATION(Name, op)                        \
  struct Name {                                                  \
    static constexpr const char* text = #op;                     \
    template <typename L, typename R>                            \
    static constexpr bool holds(const L& left, const R& right) { \
      return static_cast<bool>(left op right);                   \
    }                                                            \
  };
TESTRUN_DETAIL_RELATION(Equal, ==)
TESTRUN_DETAIL_RELATION(NotEqual, !=)
TESTRUN_DETAIL_RELATION(Less, <)
TESTRUN_DETAIL_RELATION(LessEqual, <=)
TESTRUN_DETAIL_RELATION(Greater, >)
TESTRUN_DETAIL_RELATION(GreaterEqual, >=)
#undef TESTRUN_DETAIL_RELATION

[[noreturn]] void fail_relation(const char* relation, DebugValue left, DebugValue right,
                                const SourcePosition& position);
[[noreturn]] void fail_near(DebugValue left, DebugValue right, DebugValue tolerance,
                            const SourcePosition& position);
[[noreturn]] void fail_index(std::size_t length, std::size_t index, const SourcePosition& position);

// Called inside a handler: a failed check goes on unchanged, any other thrown value ends the
// case with a message naming it.
[[noreturn]] void fail_unexpected_throw(const char* expression, const char* expected_type,
                                        const SourcePosition& position);
[[noreturn]] void fail_nothing_thrown(const char* expression, const char* expected_type,
                                      const SourcePosition& position);
[[noreturn]] void fail_thrown(const char* expression, const SourcePosition& position);

template <typename T>
concept not_lvalue_reference = !std::is_lvalue_reference_v<T>;

template <typename Relation, typename L, typename R>
void assert_relation(const L& left, const R& right, const SourcePosition& position) {
  if (!Relation::holds(left, right)) {
    fail_relation(Relation::text, debug_value(left), debug_value(right), position);
  }
}

template <typename L, typename R, typename Tolerance>
void assert_near(const L& left, const R& right, const Tolerance& tolerance,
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
    fail_near(debug_value(left), debug_value(right), debug_value(tolerance), position);
  }
}

template <typename Expected, typename Body>
void assert_throws(const Body& body, const char* expression, const char* expected_type,
                   const SourcePosition& position) {
  try {
    body();
  } catch (const Expected&) {
    return;
  } catch (...) {
    fail_unexpected_throw(expression, expected_type, position);
  }
  fail_nothing_thrown(expression, expected_type, position);
}

template <typename Body>
void assert_no_throw(const Body& body, const char* expression, const SourcePosition& position) {
  try {
    body();
  } catch (...) {
    fail_thrown(expression, position);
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

#define TESTRUN_ASSERT_EQ(left, right)                          \
  ::testrun::detail::assert_relation<::testrun::detail::Equal>( \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_NE(left, right)                             \
  ::testrun::detail::assert_relation<::testrun::detail::NotEqual>( \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_LT(left, right)                         \
  ::testrun::detail::assert_relation<::testrun::detail::Less>( \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_LE(left, right)                              \
  ::testrun::detail::assert_relation<::testrun::detail::LessEqual>( \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_GT(left, right)                            \
  ::testrun::detail::assert_relation<::testrun::detail::Greater>( \
      (left), (right), ::testrun::SourcePosition::current())
#define TESTRUN_ASSERT_GE(left, right)                                 \
  ::testrun::detail::assert_relation<::testrun::detail::GreaterEqual>( \
      (left), (right), ::testrun::SourcePosition::current())

#define TESTRUN_ASSERT_NEAR(left, right, tolerance) \
  ::testrun::detail::assert_near((left), (right), (tolerance), ::testrun::SourcePosition::current())

#define TESTRUN_ASSERT_THROWS(expression, Type)                                               \
  ::testrun::detail::assert_throws<Type>([&] { static_cast<void>(expression); }, #expression, \
                                         #Type, ::testrun::SourcePosition::current())

#define TESTRUN_ASSERT_NO_THROW(expression)                                               \
  ::testrun::detail::assert_no_throw([&] { static_cast<void>(expression); }, #expression, \
                                     ::testrun::SourcePosition::current())

#define TESTRUN_ASSERT_AS(condition, text) \
  ((condition)                             \
       ? static_cast<void>(0)              \
       : ::testrun::fail_check("assertion failed: " text, ::testrun::SourcePosition::current()))

#define TESTRUN_ASSERT(condition) TESTRUN_ASSERT_AS(condition, #condition)
