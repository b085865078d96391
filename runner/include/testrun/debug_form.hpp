// Debug forms: how a failed check shows a value.
//
//   text (std::string, std::string_view,   "In Transit", with quote, backslash and control
//         char pointers and arrays)         characters escaped: "a\tb", "\u{1b}[0m"
//   bool                                   true, false
//   integer (char types too)               -12, 18446744073709551615
//   floating point                         0.1, 1e+300, -0, nan, inf: the shortest text that
//                                          reads back as the same value
//   nullptr, a null pointer                null
//   other pointer                          0x7ffd5a3c (an address; a char pointer is a text)
//   optional (has_value() and *value)      Some(4), None
//   map (a range with key_type and         {"k": 1, "j": 2}, in iteration order
//        mapped_type)
//   range (begin/end, arrays)              [1, 2, 3], ["a", "b"], []
//   tuple-like (std::tuple_size)           (1, "a"), ()
//   variant (index() and visit by ADL)     the held alternative's form
//   empty class                            {}
//
// A value of any other type is shown through a `debug_name(value)` function found by
// argument-dependent lookup (for enumerations; it returns a text), else through an `operator<<`
// on std::ostream; either hook takes precedence over the optional, map, range, tuple and variant
// forms. An enumeration with neither, scoped or not, shows its number, and a value of any other
// type with no hook and none of these shapes shows as {?}. Forms nest: a vector of optional
// texts is [Some("a"), None].
//
// Every test file pays for what this header includes, so shapes are recognised by what a type
// offers, no string or container header is included, and each form is written by the library
// into a buffer that this header only names. testrun/debug_repr.hpp gives a value's form as a
// std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <utility>

namespace testrun::detail {

// The text a debug form is written into; defined in the library.
class DebugOut;

void write_raw(DebugOut& out, const char* text, std::size_t length);
void write_quoted(DebugOut& out, const char* text, std::size_t length);
void write_integer(DebugOut& out, long long value);
void write_integer(DebugOut& out, unsigned long long value);
void write_floating(DebugOut& out, float value);
void write_floating(DebugOut& out, double value);
void write_floating(DebugOut& out, long double value);
void write_address(DebugOut& out, std::uintptr_t address);

template <std::size_t Size>
void write_literal(DebugOut& out, const char (&text)[Size]) {
  write_raw(out, text, Size - 1);
}

// The string stream lives in the library, so a user's operator<< is reached through a plain
// function pointer and this header needs only the declaration of std::ostream.
using StreamInsertion = void (*)(std::ostream& out, const void* value);
void write_streamed(DebugOut& out, StreamInsertion insert, const void* value);

template <typename T>
void insert_into_stream(std::ostream& out, const void* value) {
  out << *static_cast<const T*>(value);
}

// The length of a C string, at most its array's size.
constexpr std::size_t bounded_length(const char* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') {
    ++length;
  }
  return length;
}

// The standard's strings and string views: contiguous chars with character traits.
template <typename T>
concept string_like = requires(const T& value) {
  typename T::traits_type;
  requires std::is_same_v<typename T::value_type, char>;
  requires std::is_convertible_v<decltype(value.data()), const char*>;
  requires std::is_convertible_v<decltype(value.size()), std::size_t>;
};

template <typename T>
concept char_pointer =
    std::is_pointer_v<T> && std::is_same_v < std::remove_cv_t<std::remove_pointer_t<T>>,
char > ;

template <typename T>
concept char_array =
    std::is_array_v<T> && std::is_same_v < std::remove_cv_t<std::remove_extent_t<T>>,
char > ;

template <typename T>
concept text_like = string_like<T> || char_pointer<T> || char_array<T>;

// A text's characters, whatever holds them; a null char pointer holds none.
struct TextSpan {
  const char* data;
  std::size_t length;
};

template <text_like T>
constexpr TextSpan text_span(const T& text) {
  if constexpr (char_pointer<T>) {
    return text == nullptr ? TextSpan{"", 0}
                           : TextSpan{text, bounded_length(text, static_cast<std::size_t>(-1))};
  } else if constexpr (char_array<T>) {
    return TextSpan{text, bounded_length(text, std::extent_v<T>)};
  } else {
    return TextSpan{text.data(), static_cast<std::size_t>(text.size())};
  }
}

// Writes a text value in quotes; a null char pointer is null.
template <typename T>
void write_text(DebugOut& out, const T& text, bool quote) {
  const auto write = quote ? &write_quoted : &write_raw;
  if constexpr (char_pointer<T>) {
    if (text == nullptr) {
      write_literal(out, "null");
    } else {
      write(out, text, bounded_length(text, static_cast<std::size_t>(-1)));
    }
  } else if constexpr (char_array<T>) {
    write(out, text, bounded_length(text, std::extent_v<T>));
  } else {
    write(out, text.data(), static_cast<std::size_t>(text.size()));
  }
}

template <typename T>
concept has_debug_name = requires(const T& value) {
  debug_name(value);
  requires text_like<std::remove_cvref_t<decltype(debug_name(value))>> ||
      char_pointer<std::decay_t<decltype(debug_name(value))>>;
};

template <typename T>
concept streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <typename T>
concept optional_like = requires(const T& value) {
  typename T::value_type;
  requires std::is_same_v<decltype(value.has_value()), bool>;
  *value;
};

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

// The first element and the end of a range or a built-in array, as a range-based for loop finds
// them.
template <typename Range>
auto begin_of(const Range& range) {
  if constexpr (std::is_array_v<Range>) {
    return range + 0;
  } else if constexpr (member_range<Range>) {
    return range.begin();
  } else {
    return begin(range);
  }
}

template <typename Range>
auto end_of(const Range& range) {
  if constexpr (std::is_array_v<Range>) {
    return range + std::extent_v<Range>;
  } else if constexpr (member_range<Range>) {
    return range.end();
  } else {
    return end(range);
  }
}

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
  requires std::is_convertible_v<decltype(value.index()), std::size_t>;
  requires std::is_convertible_v<decltype(value.valueless_by_exception()), bool>;
  visit(IgnoreAlternative{}, value);
};

template <typename T>
void write_debug(DebugOut& out, const T& value);

template <typename Range>
void write_elements(DebugOut& out, const Range& range) {
  bool first = true;
  for (const auto& element : range) {
    if (!first) {
      write_literal(out, ", ");
    }
    first = false;
    if constexpr (map_like<Range>) {
      write_debug(out, element.first);
      write_literal(out, ": ");
      write_debug(out, element.second);
    } else {
      write_debug(out, element);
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
void write_tuple(DebugOut& out, const T& value, std::index_sequence<I...>) {
  write_literal(out, "(");
  ((I == 0 ? void() : write_literal(out, ", "), write_debug(out, tuple_element_of<I>(value))), ...);
  write_literal(out, ")");
}

struct WriteAlternative {
  DebugOut& out;
  template <typename Alternative>
  void operator()(const Alternative& alternative) const {
    write_debug(out, alternative);
  }
};

template <typename T>
void write_debug(DebugOut& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (value) {
      write_literal(out, "true");
    } else {
      write_literal(out, "false");
    }
  } else if constexpr (std::is_null_pointer_v<T>) {
    write_literal(out, "null");
  } else if constexpr (text_like<T>) {
    write_text(out, value, true);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      write_integer(out, static_cast<long long>(value));
    } else {
      write_integer(out, static_cast<unsigned long long>(value));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    write_floating(out, value);
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) {
      write_literal(out, "null");
    } else {
      write_address(out, reinterpret_cast<std::uintptr_t>(value));
    }
  } else if constexpr (std::is_array_v<T>) {
    // Ahead of the hooks, where an array would decay to a pointer.
    write_literal(out, "[");
    write_elements(out, value);
    write_literal(out, "]");
  } else if constexpr (has_debug_name<T>) {
    write_text(out, debug_name(value), false);
  } else if constexpr (streamable<T>) {
    write_streamed(out, &insert_into_stream<T>, &value);
  } else if constexpr (std::is_enum_v<T>) {
    write_debug(out, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (optional_like<T>) {
    if (value.has_value()) {
      write_literal(out, "Some(");
      write_debug(out, *value);
      write_literal(out, ")");
    } else {
      write_literal(out, "None");
    }
  } else if constexpr (map_like<T>) {
    write_literal(out, "{");
    write_elements(out, value);
    write_literal(out, "}");
  } else if constexpr (range_like<T>) {
    write_literal(out, "[");
    write_elements(out, value);
    write_literal(out, "]");
  } else if constexpr (tuple_like<T>) {
    write_tuple(out, value, std::make_index_sequence<std::tuple_size<T>::value>());
  } else if constexpr (variant_like<T>) {
    if (value.valueless_by_exception()) {
      write_literal(out, "valueless");
    } else {
      visit(WriteAlternative{out}, value);
    }
  } else if constexpr (std::is_empty_v<T>) {
    write_literal(out, "{}");
  } else {
    // A check of a type with no form still builds: its message says the value is there.
    write_literal(out, "{?}");
  }
}

// A value and the function that writes its debug form, so that the code that builds a failure
// message is compiled once, in the library, for every type.
struct DebugValue {
  void (*write)(DebugOut& out, const void* value);
  const void* value;
};

template <typename T>
void write_erased(DebugOut& out, const void* value) {
  write_debug(out, *static_cast<const T*>(value));
}

template <typename T>
DebugValue debug_value(const T& value) {
  return DebugValue{&write_erased<T>, &value};
}

}  // namespace testrun::detail
