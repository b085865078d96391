// Checks that test code writes. A failing check ends the running case with a message and the
// source position of the check; the runner catches that end on the case's thread, records the
// case as failed and goes on.
//
//   TESTRUN_ASSERT_EQ(card.status, "In Transit");   // equality, both values in debug form
//   TESTRUN_ASSERT(!card.stale);                    // truth, message names the expression
//   TESTRUN_ASSERT_AS(!url.has_value(), "url.is_none()");  // truth, with the text to report
//   const auto& card = testrun::element_at(cards, 0);      // checked indexing
//
// Debug form: texts in double quotes with quote, backslash and control characters escaped;
// optional values as Some(...) or None; integers in decimal; bool as true or false; a value of
// any other type through a `debug_name(value)` function found by argument-dependent lookup
// (for enumerations), else through `operator<<`.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace testrun {

// Where a check stands in the source; file is relative to the workspace root.
//
// g++ names the first character of a check macro and the opening parenthesis of a call;
// clang 14 (which lacks std::source_location with libstdc++) names the last character of a
// check macro and the first character of a called function's name.
struct SourcePosition {
  std::string_view file;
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

// Thrown by a failing check to end the running case. It deliberately does not derive from
// std::exception, so that test code catching std::exception cannot swallow a failed check.
struct CheckFailure {
  std::string message;
  SourcePosition position;
};

[[noreturn]] void fail_check(std::string message, const SourcePosition& position);

// Writes text in double quotes with quote, backslash and control characters escaped.
std::string quoted(std::string_view text);

template <typename T>
std::string debug_repr(const T& value);

namespace detail {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
concept has_debug_name = requires(const T& value) {
  { debug_name(value) } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

}  // namespace detail

template <typename T>
std::string debug_repr(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return quoted(std::string_view(value));
  } else if constexpr (detail::is_optional<T>::value) {
    return value.has_value() ? "Some(" + debug_repr(*value) + ")" : "None";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (detail::has_debug_name<T>) {
    return std::string(debug_name(value));
  } else {
    static_assert(detail::streamable<T>,
                  "give the type a debug_name() or an operator<< to use it in a check");
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

namespace detail {

[[noreturn]] void fail_equality(const std::string& left, const std::string& right,
                                const SourcePosition& position);
[[noreturn]] void fail_index(std::size_t length, std::size_t index, const SourcePosition& position);

template <typename L, typename R>
void assert_eq(const L& left, const R& right, const SourcePosition& position) {
  if (!(left == right)) {
    fail_equality(debug_repr(left), debug_repr(right), position);
  }
}

}  // namespace detail

// Returns the element at index, or ends the case with "index out of bounds" when the container
// is too short.
template <typename Container>
decltype(auto) element_at(Container&& container, std::size_t index,
                          const SourcePosition& position = SourcePosition::current()) {
  if (index >= std::size(container)) {
    detail::fail_index(std::size(container), index, position);
  }
  return std::forward<Container>(container)[index];
}

}  // namespace testrun

#define TESTRUN_ASSERT_EQ(left, right) \
  ::testrun::detail::assert_eq((left), (right), ::testrun::SourcePosition::current())

#define TESTRUN_ASSERT_AS(condition, text) \
  ((condition)                             \
       ? static_cast<void>(0)              \
       : ::testrun::fail_check("assertion failed: " text, ::testrun::SourcePosition::current()))

#define TESTRUN_ASSERT(condition) TESTRUN_ASSERT_AS(condition, #condition)
