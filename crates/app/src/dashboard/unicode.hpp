// UTF-8 decoding and encoding, and the two Unicode properties the text rules need:
// White_Space and the full (context-free) uppercase mapping.
//
// Texts reach the rules as plain bytes and may hold invalid UTF-8. The decoder accepts exactly
// the well-formed sequences of the Unicode standard (no overlong forms, no surrogates, nothing
// above U+10FFFF); at any other position it consumes one byte and yields U+FFFD. So every byte
// of an invalid or truncated sequence counts as one character: "\xE2\x82A" decodes as U+FFFD,
// U+FFFD, 'A'.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dashboard::unicode {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct DecodedCharacter {
  char32_t code_point;  // REPLACEMENT_CHARACTER for an invalid byte
  std::size_t length;   // bytes consumed, 1 to 4
  bool valid;           // false when the byte at the offset starts no well-formed sequence
};

// Decodes the character that starts at offset; offset must be less than text.size().
DecodedCharacter decode_at(std::string_view text, std::size_t offset);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Returns the text with each byte of every invalid sequence replaced by U+FFFD; valid texts
// come back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// Returns the UTF-8 form of UTF-16 code units, each unpaired surrogate becoming U+FFFD.
// CodeUnit is char16_t, or wchar_t where that is a UTF-16 unit.
template <typename CodeUnit>
std::string utf16_to_utf8(std::basic_string_view<CodeUnit> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(units[i]));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
      const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(units[i + 1]));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    append_utf8(out, surrogate ? REPLACEMENT_CHARACTER : unit);
  }
  return out;
}

// True when the character has the White_Space property.
bool is_white_space(char32_t code_point);

// The full uppercase form of one character: one to three characters.
struct UppercaseForm {
  std::array<char32_t, 3> chars;
  std::uint8_t length;
};

// Returns the full uppercase mapping (simple mapping plus the unconditional special casings);
// a character without an uppercase form maps to itself.
UppercaseForm full_uppercase(char32_t code_point);

}  // namespace dashboard::unicode
