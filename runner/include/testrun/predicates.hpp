// Ready predicates for TESTRUN_ASSERT_THAT and TESTRUN_EXPECT_THAT, on texts and ranges. Each
// describes itself in a failure message as it is written, with its argument in debug form:
//
//   TESTRUN_EXPECT_THAT(sku, testrun::starts_with("SKU-"));  // predicate: starts_with("SKU-")
//   TESTRUN_EXPECT_THAT(log, testrun::contains("saved"));    // a text holds the text
//   TESTRUN_EXPECT_THAT(ids, testrun::contains(42));         // a range holds an element == 42
//   TESTRUN_EXPECT_THAT(path, testrun::ends_with(".csv"));
//   TESTRUN_EXPECT_THAT(lines, testrun::starts_with(header)); // a range begins with header's
//                                                             // elements
//   TESTRUN_EXPECT_THAT(basket, testrun::is_empty);          // also written is_empty()
//   TESTRUN_EXPECT_THAT(basket, testrun::has_size(3));
//
// A text is a string of the standard library or a char pointer or array (a null pointer is an
// empty text); a range is anything a range-based for loop takes. On a text, contains takes a
// text or a char, starts_with and ends_with a text; on a range, contains takes an element,
// starts_with and ends_with a range whose elements compare with ==.
#pragma once

#include <cstddef>
#include <type_traits>

#include "testrun/detail/predicates.hpp"

namespace testrun {

template <typename Needle>
constexpr detail::Contains<std::decay_t<const Needle>> contains(const Needle& needle) {
  return {needle};
}

template <typename Prefix>
constexpr detail::StartsWith<std::decay_t<const Prefix>> starts_with(const Prefix& prefix) {
  return {prefix};
}

template <typename Suffix>
constexpr detail::EndsWith<std::decay_t<const Suffix>> ends_with(const Suffix& suffix) {
  return {suffix};
}

inline constexpr detail::IsEmpty is_empty{};

constexpr detail::HasSize has_size(std::size_t size) {
  return {size};
}

}  // namespace testrun
