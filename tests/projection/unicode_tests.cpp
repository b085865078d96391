// The UTF-8 decoder, the UTF-16 conversion and the generated Unicode tables.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "dashboard/unicode.hpp"
#include "dashboard/unicode_tables.hpp"
#include "projection_checks.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/testrun.hpp"

using dashboard::unicode::decode_at;
using dashboard::unicode::full_uppercase;
using dashboard::unicode::is_white_space;
using dashboard::unicode::REPLACEMENT_CHARACTER;
using projection_checks::check_row;

namespace {

// %04X pads to at least four digits and does not cut longer values: 0x41 gives "U+0041", 0x10FFFF
// gives "U+10FFFF". Sixteen chars hold even a full 32-bit value, which needs 11 with the closing
// NUL. The cast matches the unsigned int that %X expects.
std::string code_point_name(char32_t code_point) {
  std::array<char, 16> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "U+%04X", static_cast<unsigned>(code_point));
  return buffer.data();
}

// Decodes the whole text as the rules do: "U+0041 U+FFFD ..." with a '!' after each
// replacement of an invalid byte.
std::string decoded_names(std::string_view text) {
  std::string names;
  // The step is the length that decode_at reports, so the loop ends only if that is at least 1,
  // for invalid bytes too.
  for (std::size_t offset = 0; offset < text.size();) {
    // The valid flag tells a replaced byte from a U+FFFD that really stands in the text, as both
    // have the same code point.
    const auto next = decode_at(text, offset);
    names +=
        (names.empty() ? "" : " ") + code_point_name(next.code_point) + (next.valid ? "" : "!");
    offset += next.length;
  }
  return names;
}

std::string uppercase_names(char32_t code_point) {
  const auto upper = full_uppercase(code_point);
  std::string names;
  for (std::size_t i = 0; i < upper.length; ++i) {
    names += (i == 0 ? "" : " ") + code_point_name(upper.chars[i]);
  }
  return names;
}

}  // namespace

TESTRUN_CASE(decoder_accepts_well_formed_sequences_only) {
  struct Row {
    std::string_view label;
    std::string_view bytes;
    std::string_view expected;
  };
  // Limits are tested from both sides: ED 9F BF is the last value before the surrogates and ED A0
  // 80 the first one inside them; F4 8F BF BF is the largest scalar and F4 90 80 80 is one past
  // it. After a failure decoding resumes at the next byte, so C3 C3 A9 gives one replacement and
  // then U+00E9, and a four-byte sequence cut short by "A" keeps the "A".
  constexpr Row rows[] = {
      {"ascii", "Az", "U+0041 U+007A"},
      {"nul byte", std::string_view("\0", 1), "U+0000"},
      {"two bytes", "\xC3\xA9", "U+00E9"},
      {"smallest two-byte", "\xC2\x80", "U+0080"},
      {"three bytes", "\xE2\x82\xAC", "U+20AC"},
      {"last before surrogates", "\xED\x9F\xBF", "U+D7FF"},
      {"first after surrogates", "\xEE\x80\x80", "U+E000"},
      {"four bytes", "\xF0\x9F\x98\x80", "U+1F600"},
      {"largest scalar", "\xF4\x8F\xBF\xBF", "U+10FFFF"},
      {"overlong two-byte", "\xC0\x80", "U+FFFD! U+FFFD!"},
      {"overlong two-byte C1", "\xC1\xBF", "U+FFFD! U+FFFD!"},
      {"overlong three-byte", "\xE0\x80\xAF", "U+FFFD! U+FFFD! U+FFFD!"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", "U+FFFD! U+FFFD! U+FFFD! U+FFFD!"},
      {"high surrogate", "\xED\xA0\x80", "U+FFFD! U+FFFD! U+FFFD!"},
      {"low surrogate", "\xED\xBF\xBF", "U+FFFD! U+FFFD! U+FFFD!"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "U+FFFD! U+FFFD! U+FFFD! U+FFFD!"},
      {"lead byte F5", "\xF5\x80\x80\x80", "U+FFFD! U+FFFD! U+FFFD! U+FFFD!"},
      {"lead byte FF", "\xFF", "U+FFFD!"},
      {"lone continuation",
       "\x80"
       "a",
       "U+FFFD! U+0061"},
      {"truncated at end", "a\xE2\x82", "U+0061 U+FFFD! U+FFFD!"},
      {"truncated before ascii",
       "\xE2\x82"
       "A",
       "U+FFFD! U+FFFD! U+0041"},
      {"four-byte cut by ascii",
       "\xF0\x9F"
       "A\x98",
       "U+FFFD! U+FFFD! U+0041 U+FFFD!"},
      {"lead then new lead", "\xC3\xC3\xA9", "U+FFFD! U+00E9"},
  };
  for (const Row& row : rows) {
    check_row(row.label, decoded_names(row.bytes), row.expected);
  }
}

TESTRUN_CASE(invalid_bytes_become_replacement_characters_one_each) {
  struct Row {
    std::string_view label;
    std::string_view bytes;
    std::string_view expected;
  };
  // Each invalid byte grows to the three bytes EF BF BD, so the two bytes of the truncated row
  // become six; valid text passes through byte for byte.
  constexpr Row rows[] = {
      {"valid text unchanged", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"empty", "", ""},
      {"one invalid byte",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence", "\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::unicode::to_valid_utf8(row.bytes), row.expected);
  }
}

TESTRUN_CASE(utf16_units_convert_with_unpaired_surrogates_replaced) {
  struct Row {
    std::string_view label;
    std::u16string_view units;
    std::string_view expected;
  };
  constexpr Row rows[] = {
      {"ascii path", u"C:\\Users", "C:\\Users"},
      {"two-byte character", u"\u00E9", "\xC3\xA9"},
      {"surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"high surrogate at end", u"a\xD83D", "a\xEF\xBF\xBD"},
      {"lone low surrogate",
       u"\xDE00"
       "b",
       "\xEF\xBF\xBD"
       "b"},
      {"high surrogate before ascii",
       u"\xD83D"
       "c",
       "\xEF\xBF\xBD"
       "c"},
      {"two high surrogates then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"high surrogate before a unit above the surrogates", u"\xD83D\xE000",
       "\xEF\xBF\xBD\xEE\x80\x80"},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::unicode::utf16_to_utf8(row.units), row.expected);
  }
}

TESTRUN_CASE(white_space_is_exactly_the_unicode_property) {
  struct Row {
    char32_t code_point;
    bool white_space;
  };
  // Ranges are tested at their edges and just outside: 0x2000 and 0x200A are in, 0x1FFF and 0x200B
  // are out. The zero-width characters 0x200B, 0x2060 and 0xFEFF do not have the property.
  constexpr Row rows[] = {
      {0x0008, false}, {0x0009, true},    {0x000A, true},  {0x000D, true},  {0x000E, false},
      {0x001C, false}, {0x001D, false},   {0x001E, false}, {0x001F, false}, {0x0020, true},
      {0x0021, false}, {0x0085, true},    {0x00A0, true},  {0x1680, true},  {0x180E, false},
      {0x1FFF, false}, {0x2000, true},    {0x2005, true},  {0x200A, true},  {0x200B, false},
      {0x2027, false}, {0x2028, true},    {0x2029, true},  {0x202A, false}, {0x202F, true},
      {0x205F, true},  {0x2060, false},   {0x3000, true},  {0x3001, false}, {0xFEFF, false},
      {0x0000, false}, {0x10FFFF, false},
  };
  for (const Row& row : rows) {
    check_row(code_point_name(row.code_point), is_white_space(row.code_point), row.white_space);
  }
}

TESTRUN_CASE(uppercase_mapping_is_full_and_context_free) {
  struct Row {
    std::string_view label;
    char32_t code_point;
    std::string_view expected;
  };
  // full_uppercase gets one code point and no neighbours, so final sigma and sigma both give
  // U+03A3. Results may have several code points: U+0390 gives three. U+0100 to U+0102 check the
  // stepping through alternating pairs, where U+0101 maps one down and its neighbours must stay as
  // they are.
  constexpr Row rows[] = {
      {"m", U'm', "U+004D"},
      {"already upper M", U'M', "U+004D"},
      {"digit", U'7', "U+0037"},
      {"space", U' ', "U+0020"},
      {"e acute", 0x00E9, "U+00C9"},
      {"y diaeresis", 0x00FF, "U+0178"},
      {"sharp s", 0x00DF, "U+0053 U+0053"},
      {"n preceded by apostrophe", 0x0149, "U+02BC U+004E"},
      {"a macron, odd member of alternating pairs", 0x0101, "U+0100"},
      {"A macron, even member maps to itself", 0x0100, "U+0100"},
      {"A breve, inside an alternating run, maps to itself", 0x0102, "U+0102"},
      {"dotted capital I keeps itself", 0x0130, "U+0130"},
      {"dotless i", 0x0131, "U+0049"},
      {"long s", 0x017F, "U+0053"},
      {"titlecase dz", 0x01C5, "U+01C4"},
      {"j caron expands", 0x01F0, "U+004A U+030C"},
      {"final sigma", 0x03C2, "U+03A3"},
      {"sigma", 0x03C3, "U+03A3"},
      {"iota with dialytika and tonos", 0x0390, "U+0399 U+0308 U+0301"},
      {"alpha with ypogegrammeni", 0x1FB3, "U+0391 U+0399"},
      {"alpha with psili and ypogegrammeni", 0x1F80, "U+1F08 U+0399"},
      {"ligature ffi", 0xFB03, "U+0046 U+0046 U+0049"},
      {"armenian ligature", 0xFB13, "U+0544 U+0546"},
      {"small turned a", 0x0250, "U+2C6F"},
      {"circled a", 0x24D0, "U+24B6"},
      {"fullwidth a", 0xFF41, "U+FF21"},
      {"cjk ideograph", 0x4E2D, "U+4E2D"},
      {"hiragana", 0x3042, "U+3042"},
      {"deseret small long i", 0x10428, "U+10400"},
      {"adlam small alif", 0x1E922, "U+1E900"},
      {"replacement character", REPLACEMENT_CHARACTER, "U+FFFD"},
      {"largest scalar", 0x10FFFF, "U+10FFFF"},
  };
  for (const Row& row : rows) {
    check_row(row.label, uppercase_names(row.code_point), row.expected);
  }
}

TESTRUN_CASE(uppercase_forms_are_scalar_values_for_every_code_point) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    // Surrogates are code points but not scalar values, so they are left out as input here and
    // refused as output below.
    if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      continue;
    }
    const auto upper = full_uppercase(code_point);
    // The length is checked against the array first, and fits in the loop's condition keeps a bad
    // length from being used as an index.
    bool fits = upper.length >= 1 && upper.length <= upper.chars.size();
    for (std::size_t i = 0; fits && i < upper.length; ++i) {
      const char32_t mapped = upper.chars[i];
      fits = mapped <= 0x10FFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF);
    }
    if (!fits) {
      testrun::fail_check("the uppercase form of " + code_point_name(code_point) +
                              " is not one to three scalar values: " + uppercase_names(code_point),
                          testrun::SourcePosition::current());
    }
  }
}

TESTRUN_CASE(uppercase_tables_are_sorted_for_binary_search) {
  namespace tables = dashboard::unicode_tables;
  for (std::size_t i = 0; i < tables::WHITE_SPACE.size(); ++i) {
    const auto& range = tables::WHITE_SPACE[i];
    TESTRUN_ASSERT(range.first <= range.last);
    // Demands a gap of at least one code point: ranges that touch, such as 9 to 10 followed by 11
    // to 13, would have to be one range. The i == 0 test comes first so that the index i - 1 is
    // not used for the first entry.
    TESTRUN_ASSERT(i == 0 || tables::WHITE_SPACE[i - 1].last + 1 < range.first);
  }
  for (std::size_t i = 0; i < tables::UPPERCASE_RUNS.size(); ++i) {
    const auto& run = tables::UPPERCASE_RUNS[i];
    TESTRUN_ASSERT(run.first <= run.last);
    TESTRUN_ASSERT(run.stride == 1 || run.stride == 2);
    // Runs may touch but not overlap, a weaker rule than for whitespace, since neighbouring runs
    // can differ in stride.
    TESTRUN_ASSERT(i == 0 || tables::UPPERCASE_RUNS[i - 1].last < run.first);
  }
  // Starts at 1 because each entry is compared with the one before. Strict order rules out two
  // expansions for one code point, and an empty table passes.
  for (std::size_t i = 1; i < tables::UPPERCASE_EXPANSIONS.size(); ++i) {
    TESTRUN_ASSERT(tables::UPPERCASE_EXPANSIONS[i - 1].code_point <
                   tables::UPPERCASE_EXPANSIONS[i].code_point);
  }
}
