// Debug forms: how a failed check shows a value.
//
//   text (converts to std::string_view)   "In Transit", with quote, backslash and control
//                                          characters escaped: "a\tb", "\u{1b}[0m"
//   bool                                   true, false
//   integer (char types too)               -12, 18446744073709551615
//   floating point                         0.1, 1e+300, -0, nan, inf: the shortest text that
//                                          reads back as the same value
//   std::optional                          Some(4), None
//   nullptr, a null pointer                null
//   other pointer                          0x7ffd5a3c (an address; a char pointer is a text)
//   map (a range with key_type and         {"k": 1, "j": 2}, in iteration order
//        mapped_type)
//   range (begin/end, arrays)              [1, 2, 3], ["a", "b"], []
//   tuple-like (std::tuple_size)           (1, "a"), ()
//   variant (index() and visit by ADL)     the held alternative's form
//   empty class                            {}
//
// A value of any other type is shown through a `debug_name(value)` function found by
// argument-dependent lookup (for enumerations), else through an `operator<<` on std::ostream;
// either hook takes precedence over the map, range, tuple and variant forms. An unscoped
// enumeration with neither shows its number. Forms nest: a vector of optional texts is
// [Some("a"), None].
//
// Shapes are recognised by what a type offers, so this header includes no container headers;
// the work of writing each form lives in the library.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace testrun {

// Writes text in double quotes with quote, backslash and control characters escaped.
std::string quoted(std::string_view text);

template <typename T>
std::string debug_repr(const T& value);

namespace detail {

void append_quoted(std::string& out, std::string_view text);
void append_integer(std::string& out, long long value);
void append_integer(std::string& out, unsigned long long value);
void append_floating(std::string& out, float value);
void append_floating(std::string& out, double value);
void append_floating(std::string& out, long double value);
void append_address(std::string& out, std::uintptr_t address);

// The string stream lives in the library, so a user's operator<< is reached through a plain
// function pointer and this header needs only the declaration of std::ostream.
using StreamInsertion = void (*)(std::ostream& out, const void* value);
void append_streamed(std::string& out, StreamInsertion insert, const void* value);

template <typename T>
void insert_into_stream(std::ostream& out, const void* value) {
  out << *static_cast<const T*>(value);
}

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
concept text_like = std::is_convertible_v<const T&, std::string_view>;

template <typename T>
concept has_debug_name = requires(const T& value) {
  { debug_name(value) } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <typename T>
concept unscoped_enum = std::is_enum_v<T> && std::is_convertible_v<T, std::underlying_type_t<T>>;

template <typename T>
concept member_range = requires(const T& value) {
  value.begin();
  value.end();
};

template <typename T>
concept lookup_range = requires(const T& value) {
  begin(value);
  end(value);
};

// What a range-based for loop accepts, apart from the built-in arrays handled on their own.
template <typename T>
concept range_like = member_range<T> || lookup_range<T>;

template <typename T>
concept map_like = range_like<T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <typename T>
concept tuple_like = requires {
  std::tuple_size<T>::value;
};

struct IgnoreAlternative {
  template <typename Alternative>
  void operator()(const Alternative&) const noexcept {}
};

template <typename T>
concept variant_like = requires(const T& value) {
  { value.index() } -> std::convertible_to<std::size_t>;
  { value.valueless_by_exception() } -> std::convertible_to<bool>;
  visit(IgnoreAlternative{}, value);
};

template <typename T>
void append_debug(std::string& out, const T& value);

template <typename Range>
void append_elements(std::string& out, const Range& range) {
  bool first = true;
  for (const auto& element : range) {
    if (!first) {
      out += ", ";
    }
    first = false;
    if constexpr (map_like<Range>) {
      append_debug(out, element.first);
      out += ": ";
      append_debug(out, element.second);
    } else {
      append_debug(out, element);
    }
  }
}

// Element I of a tuple-like value, by member get as structured bindings prefer, else by get
// found through argument-dependent lookup.
template <std::size_t I, typename T>
decltype(auto) tuple_element_of(const T& value) {
  if constexpr (requires { value.template get<I>(); }) {
    return value.template get<I>();
  } else {
    return get<I>(value);
  }
}

template <typename T, std::size_t... I>
void append_tuple(std::string& out, const T& value, std::index_sequence<I...>) {
  out += '(';
  ((out += (I == 0 ? "" : ", "), append_debug(out, tuple_element_of<I>(value))), ...);
  out += ')';
}

struct AppendAlternative {
  std::string& out;
  template <typename Alternative>
  void operator()(const Alternative& alternative) const {
    append_debug(out, alternative);
  }
};

template <typename T>
void append_debug(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_null_pointer_v<T>) {
    out += "null";
  } else if constexpr (std::is_pointer_v<T> && text_like<T>) {
    if (value == nullptr) {
      out += "null";
    } else {
      append_quoted(out, value);
    }
  } else if constexpr (text_like<T>) {
    append_quoted(out, std::string_view(value));
  } else if constexpr (is_optional<T>::value) {
    if (value.has_value()) {
      out += "Some(";
      append_debug(out, *value);
      out += ')';
    } else {
      out += "None";
    }
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      append_integer(out, static_cast<long long>(value));
    } else {
      append_integer(out, static_cast<unsigned long long>(value));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    append_floating(out, value);
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) {
      out += "null";
    } else {
      append_address(out, reinterpret_cast<std::uintptr_t>(value));
    }
  } else if constexpr (std::is_array_v<T>) {
    // Ahead of the hooks, where an array would decay to a pointer.
    out += '[';
    append_elements(out, value);
    out += ']';
  } else if constexpr (has_debug_name<T>) {
    out += std::string_view(debug_name(value));
  } else if constexpr (streamable<T>) {
    append_streamed(out, &insert_into_stream<T>, &value);
  } else if constexpr (unscoped_enum<T>) {
    append_debug(out, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (map_like<T>) {
    out += '{';
    append_elements(out, value);
    out += '}';
  } else if constexpr (range_like<T>) {
    out += '[';
    append_elements(out, value);
    out += ']';
  } else if constexpr (tuple_like<T>) {
    append_tuple(out, value, std::make_index_sequence<std::tuple_size<T>::value>());
  } else if constexpr (variant_like<T>) {
    if (value.valueless_by_exception()) {
      out += "valueless";
    } else {
      visit(AppendAlternative{out}, value);
    }
  } else if constexpr (std::is_empty_v<T>) {
    out += "{}";
  } else {
    static_assert(streamable<T>,
                  "give the type a debug_name() or an operator<< to use it in a check");
  }
}

}  // namespace detail

template <typename T>
std::string debug_repr(const T& value) {
  std::string out;
  detail::append_debug(out, value);
  return out;
}

}  // namespace testrun
