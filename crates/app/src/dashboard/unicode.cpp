/*
 * Turns bytes into code points and back, and looks up whitespace and uppercase properties.
 * Decoding classifies the lead byte, checks the second byte against narrowed bounds, then folds in
 * the rest; a failure at any step consumes one byte, so a loop that advances by the returned
 * length keeps moving. Repairing a text is such a loop, copying valid bytes as they stand and
 * encoding U+FFFD for the others. The property lookups are binary searches that rely on the sort
 * order of the generated tables.
 */
#include "dashboard/unicode.hpp"

#include <algorithm>

#include "dashboard/unicode_tables.hpp"

namespace dashboard::unicode {
namespace {

constexpr bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Bounds of the second byte of a multi-byte sequence, which exclude overlong forms,
// surrogates and code points above U+10FFFF.
struct LeadByteRule {
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

// 0xED has to be tested before the wider range that contains it, or encoded surrogates would pass.
// Length 0 marks a byte that cannot lead a multi-byte sequence, such as a continuation byte, 0xC0,
// 0xC1 or 0xF5 and above.
constexpr LeadByteRule lead_byte_rule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return {2, 0x80, 0xBF};
  }
  if (lead == 0xE0) {
    return {3, 0xA0, 0xBF};
  }
  if (lead == 0xED) {
    return {3, 0x80, 0x9F};
  }
  if (lead >= 0xE1 && lead <= 0xEF) {
    return {3, 0x80, 0xBF};
  }
  if (lead == 0xF0) {
    return {4, 0x90, 0xBF};
  }
  if (lead >= 0xF1 && lead <= 0xF3) {
    return {4, 0x80, 0xBF};
  }
  if (lead == 0xF4) {
    return {4, 0x80, 0x8F};
  }
  return {0, 0, 0};
}

constexpr DecodedCharacter INVALID_BYTE{REPLACEMENT_CHARACTER, 1, false};

}  // namespace

DecodedCharacter decode_at(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  const LeadByteRule rule = lead_byte_rule(lead);
  // The subtraction cannot wrap because offset is below the size. Checking the length here keeps
  // the reads below inside the text.
  if (rule.length == 0 || text.size() - offset < rule.length) {
    return INVALID_BYTE;
  }
  const auto second = static_cast<unsigned char>(text[offset + 1]);
  if (second < rule.second_min || second > rule.second_max) {
    return INVALID_BYTE;
  }
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
  // AC the value grows from 0x2 to 0x82 to 0x20AC.
  char32_t code_point = lead & (0x7F >> rule.length);
  code_point = (code_point << 6) | (second & 0x3F);
  for (std::size_t i = 2; i < rule.length; ++i) {
    const auto byte = static_cast<unsigned char>(text[offset + i]);
    if (!is_continuation(byte)) {
      return INVALID_BYTE;
    }
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, rule.length, true};
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  // Exact for valid input; an invalid byte grows to the three bytes of U+FFFD and may force a
  // reallocation.
  out.reserve(bytes.size());
  for (std::size_t offset = 0; offset < bytes.size();) {
    const DecodedCharacter next = decode_at(bytes, offset);
    if (next.valid) {
      out.append(bytes.substr(offset, next.length));
    } else {
      append_utf8(out, REPLACEMENT_CHARACTER);
    }
    offset += next.length;
  }
  return out;
}

bool is_white_space(char32_t code_point) {
  const auto& table = unicode_tables::WHITE_SPACE;
  // Finds the first range that starts above the code point, so only the range before it can
  // contain the value; at begin() there is none.
  const auto after =
      std::upper_bound(table.begin(), table.end(), code_point,
                       [](char32_t value, const unicode_tables::CodePointRange& range) {
                         return value < range.first;
                       });
  return after != table.begin() && code_point <= std::prev(after)->last;
}

UppercaseForm full_uppercase(char32_t code_point) {
  if (code_point < 0x80) {
    const bool lower = code_point >= U'a' && code_point <= U'z';
    return {{lower ? code_point - (U'a' - U'A') : code_point}, 1};
  }
  const auto& expansions = unicode_tables::UPPERCASE_EXPANSIONS;
  // A match must return here: no run covers these characters, so the code below would map them to
  // themselves.
  const auto expansion = std::lower_bound(expansions.begin(), expansions.end(), code_point,
                                          [](const unicode_tables::UppercaseExpansion& entry,
                                             char32_t value) { return entry.code_point < value; });
  if (expansion != expansions.end() && expansion->code_point == code_point) {
    return {expansion->upper, expansion->length};
  }
  const auto& runs = unicode_tables::UPPERCASE_RUNS;
  const auto after = std::upper_bound(
      runs.begin(), runs.end(), code_point,
      [](char32_t value, const unicode_tables::UppercaseRun& run) { return value < run.first; });
  if (after != runs.begin()) {
    const auto& run = *std::prev(after);
    // A run from 0x101 with stride 2 takes 0x103 (distance 2) but not 0x102 (distance 1), which
    // stays unchanged.
    if (code_point <= run.last && (code_point - run.first) % run.stride == 0) {
      // The sum is signed because delta can be negative, as when a lowercase letter lies above its
      // capital.
      return {{static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run.delta)}, 1};
    }
  }
  return {{code_point}, 1};
}

}  // namespace dashboard::unicode
