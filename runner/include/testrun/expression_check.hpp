// The check of an expression as written: TESTRUN_ASSERT(expression) and TESTRUN_EXPECT(...).
// A comparison at the top of the expression is taken apart, so that a failure shows both of
// its values; any other expression is a truth check and its failure names it alone:
//
//   TESTRUN_ASSERT(card.status == "Delivered")    assertion failed: card.status == "Delivered"
//                                                   left: "In Transit"
//                                                  right: "Delivered"
//   TESTRUN_ASSERT(!card.stale)                    assertion failed: !card.stale
//
// The macro puts ExpressionStart{} ->* in front of the expression. ->* binds more tightly than
// every binary operator but .*, so `start ->* a + 1 == b` is `((start ->* a) + 1) == b`: the
// first operand is held by reference, each arithmetic, shift or bitwise operator that follows is
// made at once and its result held in its place, and the comparison that comes next is made
// once, by the operator the expression names, on the values as they were evaluated once. && and
// || and the conditional operator bind more loosely still and take what is held as the truth
// value it is, so that the language's own short-circuit and choice stand: such an expression is
// a truth check. A comma, a second comparison in a row (a < b < c) and an assignment are refused
// at build time. Two char pointers are compared by address, as the language compares them, and
// shown with their addresses, as the _EQ checks show them.
#pragma once

#include <cstddef>
#include <type_traits>

#include "testrun/debug_form.hpp"
#include "testrun/float_equality.hpp"
#include "testrun/source_position.hpp"

namespace testrun::detail {

// Whether a failed check ends the case (an assertion) or lets it go on (an expectation).
enum class CheckKind { assertion, expectation };

// A comparison a check makes, and how its message writes it. The operands of a comparison as
// written (size() == 3) reach it as variables, where the compiler would warn of mixed signs that
// it does not warn of in the expression as written.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define TESTRUN_DETAIL_RELATION(Name, op)                        \
  struct Name {                                                  \
    static constexpr const char* text = #op;                     \
    template <typename L, typename R>                            \
    static constexpr bool holds(const L& left, const R& right) { \
      return static_cast<bool>(left op right);                   \
    }                                                            \
  };
// Equality of numbers compared as a float or a double allows 4 units in the last place (see
// testrun/float_equality.hpp); != is its negation.
struct Equal {
  static constexpr const char* text = "==";
  template <typename L, typename R>
  static constexpr bool holds(const L& left, const R& right) {
    if constexpr (compared_as_float_or_double<L, R>) {
      return numbers_equal(left, right);
    } else {
      return static_cast<bool>(left == right);
    }
  }
};
struct NotEqual {
  static constexpr const char* text = "!=";
  template <typename L, typename R>
  static constexpr bool holds(const L& left, const R& right) {
    if constexpr (compared_as_float_or_double<L, R>) {
      return !numbers_equal(left, right);
    } else {
      return static_cast<bool>(left != right);
    }
  }
};
TESTRUN_DETAIL_RELATION(Less, <)
TESTRUN_DETAIL_RELATION(LessEqual, <=)
TESTRUN_DETAIL_RELATION(Greater, >)
TESTRUN_DETAIL_RELATION(GreaterEqual, >=)
#undef TESTRUN_DETAIL_RELATION
#pragma GCC diagnostic pop

// Report a failed check of the expression written: with no values (a truth check), or with the
// values of a comparison's two sides, which for two char pointers stand with their addresses.
void fail_truth(CheckKind kind, const char* text, std::size_t length,
                const SourcePosition& position);
void fail_comparison(CheckKind kind, const char* expression, DebugValue left, DebugValue right,
                     const SourcePosition& position);
void fail_address_comparison(CheckKind kind, const char* expression, DebugValue left,
                             const void* left_address, DebugValue right, const void* right_address,
                             const SourcePosition& position);

// clang asks for parentheses around an overloaded << or >> beside a comparison, and the shift
// of the expression as written is one once ExpressionStart{} ->* stands before it.
#if defined(__clang__)
#define TESTRUN_DETAIL_TAKE_APART_BEGIN \
  _Pragma("clang diagnostic push")      \
      _Pragma("clang diagnostic ignored \"-Woverloaded-shift-op-parentheses\"")
#define TESTRUN_DETAIL_TAKE_APART_END _Pragma("clang diagnostic pop")
#else
#define TESTRUN_DETAIL_TAKE_APART_BEGIN
#define TESTRUN_DETAIL_TAKE_APART_END
#endif

// The steps of taking an expression apart are inlined even in a build without optimisation, so
// that a passing check costs what the comparison alone costs there too.
#define TESTRUN_DETAIL_ALWAYS_INLINE [[gnu::always_inline]] inline

template <typename>
inline constexpr bool refused_in_expression = false;

// What follows a comparison: refused, since the language would take its result, a bool, as
// the next operand; or taken as the truth value it is by &&, || and the conditional operator.
#define TESTRUN_DETAIL_REFUSE_AFTER(op)                                                     \
  template <typename Other>                                                                 \
  void operator op(const Other&) const {                                                    \
    static_assert(refused_in_expression<Other>,                                             \
                  "TESTRUN_ASSERT and TESTRUN_EXPECT: an operator after a comparison (a < " \
                  "b < c): compare each pair, or put the comparison in parentheses");       \
  }
#define TESTRUN_DETAIL_REFUSE_CHAINS \
  TESTRUN_DETAIL_REFUSE_AFTER(==)    \
  TESTRUN_DETAIL_REFUSE_AFTER(!=)    \
  TESTRUN_DETAIL_REFUSE_AFTER(<)     \
  TESTRUN_DETAIL_REFUSE_AFTER(<=)    \
  TESTRUN_DETAIL_REFUSE_AFTER(>)     \
  TESTRUN_DETAIL_REFUSE_AFTER(>=)    \
  TESTRUN_DETAIL_REFUSE_AFTER(&)     \
  TESTRUN_DETAIL_REFUSE_AFTER(|)     \
  TESTRUN_DETAIL_REFUSE_AFTER(^)

// How an operand is held until the check judges it: by reference, or a function as its address.
template <typename T>
using HeldOperand = std::conditional_t<std::is_function_v<T>, T*, const T&>;

template <typename Left, typename Right, typename Relation>
struct Comparison {
  HeldOperand<Left> left;
  HeldOperand<Right> right;
  bool holds;

  constexpr explicit operator bool() const noexcept { return holds; }
  TESTRUN_DETAIL_REFUSE_CHAINS
  template <typename Other>
  void operator,(const Other&) const {
    static_assert(refused_in_expression<Other>,
                  "TESTRUN_ASSERT and TESTRUN_EXPECT: a comma at the top of the expression: put "
                  "the expression in parentheses");
  }
};

// The left side of the expression so far: a reference to the first operand as written, or the
// value the operators after it have made.
template <typename Held>
struct LeftSide {
  using Left = std::remove_reference_t<Held>;
  Held value;

#define TESTRUN_DETAIL_COMPARE(op, Relation)                                            \
  template <typename Right>                                                             \
  TESTRUN_DETAIL_ALWAYS_INLINE constexpr Comparison<Left, Right, Relation> operator op( \
      const Right& right) const {                                                       \
    return {value, right, Relation::holds(value, right)};                               \
  }
  TESTRUN_DETAIL_COMPARE(==, Equal)
  TESTRUN_DETAIL_COMPARE(!=, NotEqual)
  TESTRUN_DETAIL_COMPARE(<, Less)
  TESTRUN_DETAIL_COMPARE(<=, LessEqual)
  TESTRUN_DETAIL_COMPARE(>, Greater)
  TESTRUN_DETAIL_COMPARE(>=, GreaterEqual)
#undef TESTRUN_DETAIL_COMPARE

// a + 1, flags & mask: made at once, as the language makes them, and held as the new left side.
#define TESTRUN_DETAIL_MAKE(op)                                                              \
  template <typename Right>                                                                  \
  constexpr auto operator op(const Right& right) const->LeftSide<decltype(value op right)> { \
    return {value op right};                                                                 \
  }
  TESTRUN_DETAIL_MAKE(*)
  TESTRUN_DETAIL_MAKE(/)
  TESTRUN_DETAIL_MAKE(%)
  TESTRUN_DETAIL_MAKE(+)
  TESTRUN_DETAIL_MAKE(-)
  TESTRUN_DETAIL_MAKE(<<)
  TESTRUN_DETAIL_MAKE(>>)
  TESTRUN_DETAIL_MAKE(&)
  TESTRUN_DETAIL_MAKE(|)
  TESTRUN_DETAIL_MAKE(^)
#undef TESTRUN_DETAIL_MAKE

  constexpr explicit operator bool() const {
    return static_cast<bool>(value);
  }
  template <typename Other>
  void operator,(const Other&) const {
    static_assert(refused_in_expression<Other>,
                  "TESTRUN_ASSERT and TESTRUN_EXPECT: a comma at the top of the expression: put "
                  "the expression in parentheses");
  }
  template <typename Other>
  void operator=(const Other&) const {
    static_assert(refused_in_expression<Other>,
                  "TESTRUN_ASSERT and TESTRUN_EXPECT: an assignment in the expression: compare "
                  "with == or put the assignment in parentheses");
  }
};

struct ExpressionStart {
  template <typename First>
  TESTRUN_DETAIL_ALWAYS_INLINE constexpr LeftSide<HeldOperand<First>> operator->*(
      const First& first) const noexcept {
    return {first};
  }
};

#undef TESTRUN_DETAIL_REFUSE_CHAINS
#undef TESTRUN_DETAIL_REFUSE_AFTER

template <CheckKind Kind, std::size_t Size, typename Left, typename Right, typename Relation>
TESTRUN_DETAIL_ALWAYS_INLINE void check_expression(
    const Comparison<Left, Right, Relation>& comparison, const char (&expression)[Size],
    const SourcePosition& position) {
  if (!comparison.holds) {
    if constexpr (char_pointer<std::decay_t<Left>> && char_pointer<std::decay_t<Right>>) {
      const char* const left_address = comparison.left;
      const char* const right_address = comparison.right;
      fail_address_comparison(Kind, expression, debug_value(comparison.left), left_address,
                              debug_value(comparison.right), right_address, position);
    } else {
      fail_comparison(Kind, expression, debug_value(comparison.left), debug_value(comparison.right),
                      position);
    }
  }
}

// A plain value, or what &&, || or the conditional operator made of the operands: its truth.
template <CheckKind Kind, std::size_t Size, typename Value>
TESTRUN_DETAIL_ALWAYS_INLINE void check_expression(const Value& value,
                                                   const char (&expression)[Size],
                                                   const SourcePosition& position) {
  if (!static_cast<bool>(value)) {
    fail_truth(Kind, expression, Size - 1, position);
  }
}

}  // namespace testrun::detail
