// The Unicode data the text rules need, as generated arrays (unicode_tables.cpp, written by
// tools/gen_unicode_tables.py). Lookups over them live in unicode.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace dashboard::unicode_tables {

// Code points first..last inclusive.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Every code point first, first + stride, ... up to last has the uppercase form code point +
// delta; the code points that a stride of 2 steps over are not covered by the run.
struct UppercaseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

// A code point whose uppercase form is several characters (ß gives "SS").
struct UppercaseExpansion {
  char32_t code_point;
  std::uint8_t length;
  std::array<char32_t, 3> upper;
};

// The version of the Unicode Character Database the tables were generated from.
extern const std::string_view UNICODE_VERSION;

// Sorted, disjoint and merged.
extern const std::span<const CodePointRange> WHITE_SPACE;
// Sorted by first; the intervals do not overlap.
extern const std::span<const UppercaseRun> UPPERCASE_RUNS;
// Sorted by code point; no run covers any of them.
extern const std::span<const UppercaseExpansion> UPPERCASE_EXPANSIONS;

}  // namespace dashboard::unicode_tables
