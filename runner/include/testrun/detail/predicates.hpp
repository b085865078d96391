// The machinery behind the ready predicates of testrun/predicates.hpp and the description of a
// predicate in a failure message.
#pragma once

#include <cstddef>
#include <type_traits>

#include "testrun/debug_form.hpp"

namespace testrun::detail {

// What a range-based for loop takes, apart from texts, which the predicates treat as texts.
template <typename T>
concept element_range = !text_like<T> && (range_like<T> || std::is_array_v<T>);

// Reads exactly length characters from each side and looks for no terminator, so the caller must
// first make sure both hold that many. A length of 0 gives true without touching either pointer.
constexpr bool same_characters(const char* left, const char* right, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (left[i] != right[i]) {
      return false;
    }
  }
  return true;
}

constexpr bool text_contains(TextSpan text, TextSpan part) {
  if (part.length > text.length) {
    return false;
  }
  // The last start tried is text.length - part.length: a text of 5 and a part of 2 try 0 to 3. An
  // empty part matches at 0, even in an empty text.
  for (std::size_t at = 0; at + part.length <= text.length; ++at) {
    if (same_characters(text.data + at, part.data, part.length)) {
      return true;
    }
  }
  return false;
}

constexpr bool text_starts_with(TextSpan text, TextSpan prefix) {
  // The length test must come first, since it keeps the comparison from reading past the end of a
  // shorter text.
  return prefix.length <= text.length && same_characters(text.data, prefix.data, prefix.length);
}

constexpr bool text_ends_with(TextSpan text, TextSpan suffix) {
  // The lengths are unsigned, so without this test the subtraction would wrap for a suffix longer
  // than the text. For "a.csv" and ".csv" the comparison starts at 5 - 4 = 1.
  return suffix.length <= text.length &&
         same_characters(text.data + (text.length - suffix.length), suffix.data, suffix.length);
}

// The number of elements of a text or a range.
template <typename T>
std::size_t length_of(const T& value) {
  if constexpr (text_like<T>) {
    return text_span(value).length;
  } else if constexpr (std::is_array_v<T>) {
    return std::extent_v<T>;
  } else if constexpr (requires { value.size(); }) {
    return static_cast<std::size_t>(value.size());
  } else {
    // Without a size() member the elements are counted by a full walk, so a predicate that
    // compares elements afterwards walks the range a second time.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& element : value) {
      ++count;
    }
    return count;
  }
}

// True when the elements of part equal those of range from the given element on.
template <typename Range, typename Part>
bool elements_from(const Range& range, std::size_t from, const Part& part) {
  // With range {1, 2, 3}, from 1 and part {2, 3}, element 1 is skipped, 2 and 3 match, and the
  // loop ends with wanted at its end.
  std::size_t index = 0;
  auto wanted = begin_of(part);
  const auto wanted_end = end_of(part);
  for (const auto& element : range) {
    if (index++ < from) {
      continue;
    }
    // Tested before wanted is dereferenced, because part may run out while range still has
    // elements.
    if (wanted == wanted_end) {
      return true;
    }
    if (!(element == *wanted)) {
      return false;
    }
    ++wanted;
  }
  // The range ran out first: this is a match only if part is used up too, which also covers an
  // empty part.
  return wanted == wanted_end;
}

template <typename Value>
void require_text_or_range() {
  static_assert(text_like<Value> || element_range<Value>,
                "the ready predicates take a text or a range");
}

// Writes "name(argument)" with the argument in its debug form.
template <std::size_t Size, typename Argument>
void describe_call(DebugOut& out, const char (&name)[Size], const Argument& argument) {
  write_literal(out, name);
  write_literal(out, "(");
  write_debug(out, argument);
  write_literal(out, ")");
}

// The contains function decays the argument type, so a string literal is held as a const char* and
// its characters must outlive the predicate.
template <typename Needle>
struct Contains {
  Needle needle;

  template <typename Value>
  bool operator()(const Value& value) const {
    require_text_or_range<Value>();
    if constexpr (text_like<Value> && text_like<Needle>) {
      return text_contains(text_span(value), text_span(needle));
    } else if constexpr (text_like<Value>) {
      static_assert(std::is_same_v<Needle, char>, "contains on a text takes a text or a char");
      // The char is viewed as a text of length 1 inside this object, so no terminator is needed.
      return text_contains(text_span(value), TextSpan{&needle, 1});
    } else {
      for (const auto& element : value) {
        if (element == needle) {
          return true;
        }
      }
      return false;
    }
  }
  void describe(DebugOut& out) const { describe_call(out, "contains", needle); }
};

template <typename Prefix>
struct StartsWith {
  Prefix prefix;

  template <typename Value>
  bool operator()(const Value& value) const {
    require_text_or_range<Value>();
    if constexpr (text_like<Value>) {
      static_assert(text_like<Prefix>, "starts_with on a text takes a text");
      return text_starts_with(text_span(value), text_span(prefix));
    } else {
      static_assert(element_range<Prefix>, "starts_with on a range takes a range");
      return length_of(prefix) <= length_of(value) && elements_from(value, 0, prefix);
    }
  }
  void describe(DebugOut& out) const { describe_call(out, "starts_with", prefix); }
};

template <typename Suffix>
struct EndsWith {
  Suffix suffix;

  template <typename Value>
  bool operator()(const Value& value) const {
    require_text_or_range<Value>();
    if constexpr (text_like<Value>) {
      static_assert(text_like<Suffix>, "ends_with on a text takes a text");
      return text_ends_with(text_span(value), text_span(suffix));
    } else {
      static_assert(element_range<Suffix>, "ends_with on a range takes a range");
      const std::size_t length = length_of(value);
      const std::size_t wanted = length_of(suffix);
      // The test guards the unsigned subtraction. With 5 elements and a suffix of 2, comparison
      // starts at index 3.
      return wanted <= length && elements_from(value, length - wanted, suffix);
    }
  }
  void describe(DebugOut& out) const { describe_call(out, "ends_with", suffix); }
};

struct IsEmpty {
  // is_empty and is_empty() are the same predicate.
  constexpr IsEmpty operator()() const { return *this; }

  template <typename Value>
  bool operator()(const Value& value) const {
    require_text_or_range<Value>();
    // A range without size() is walked to its end here, not just to its first element.
    return length_of(value) == 0;
  }
  void describe(DebugOut& out) const { write_literal(out, "is_empty"); }
};

struct HasSize {
  std::size_t size;

  template <typename Value>
  bool operator()(const Value& value) const {
    require_text_or_range<Value>();
    return length_of(value) == size;
  }
  void describe(DebugOut& out) const { describe_call(out, "has_size", size); }
};

// A predicate in a failure message: as it describes itself, else as it is written.
template <typename Predicate>
concept self_describing = requires(const Predicate& predicate, DebugOut& out) {
  predicate.describe(out);
};

// The pointer has lost its type, so it must point to the same Predicate this function was
// instantiated with.
template <typename Predicate>
void write_description(DebugOut& out, const void* predicate) {
  static_cast<const Predicate*>(predicate)->describe(out);
}

inline void write_written(DebugOut& out, const void* text) {
  const auto* characters = static_cast<const char*>(text);
  write_raw(out, characters, bounded_length(characters, static_cast<std::size_t>(-1)));
}

// The result refers to the predicate or the written text by address, so whichever it uses must
// still be alive when the description is written.
template <typename Predicate>
DebugValue predicate_description(const Predicate& predicate, const char* written) {
  if constexpr (self_describing<Predicate>) {
    return DebugValue{&write_description<Predicate>, &predicate};
  } else {
    // A predicate without describe, such as a lambda, is shown by its source text.
    return DebugValue{&write_written, written};
  }
}

}  // namespace testrun::detail
