// A reference UTF-8 decoder for the oracles, written from the definition rather than from a
// table of lead bytes: a sequence is its lead byte's announced length of continuation bytes,
// and it is well formed when its value is a scalar value that needs that many bytes. An
// ill-formed sequence is replaced as a whole by its longest prefix that some well-formed
// sequence starts with (at least one byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Character {
  char32_t code_point = REPLACEMENT;
  std::size_t length = 1;  // bytes consumed: the sequence, or the replaced prefix
  bool valid = false;
};

inline bool is_scalar_value(char32_t value) {
  return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

inline Character decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t announced = 0;
  if ((lead & 0x80) == 0x00) {
    return {lead, 1, true};
  } else if ((lead & 0xE0) == 0xC0) {
    announced = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    announced = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    announced = 4;
  } else {
    return {};
  }
  static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t value = lead & (0xFF >> (announced + 1));
  std::size_t taken = 1;
  // Extends the prefix while the bytes are continuation bytes and some completion of the
  // prefix is still a scalar value that needs exactly `announced` bytes.
  while (true) {
    const std::size_t missing_bits = 6 * (announced - taken);
    const char32_t low = value << missing_bits;
    const char32_t high = low | ((char32_t{1} << missing_bits) - 1);
    const char32_t first = low < SMALLEST[announced] ? SMALLEST[announced] : low;
    const char32_t last = high > 0x10FFFF ? 0x10FFFF : high;
    bool completable = false;
    if (first <= last) {
      // The range holds a scalar value unless it lies wholly among the surrogates.
      completable = !(first >= 0xD800 && last <= 0xDFFF);
    }
    if (!completable) {
      return {REPLACEMENT, taken > 1 ? taken - 1 : 1, false};
    }
    if (taken == announced) {
      return {value, announced, true};
    }
    if (at + taken >= text.size()) {
      return {REPLACEMENT, taken, false};
    }
    const auto next = static_cast<unsigned char>(text[at + taken]);
    if ((next & 0xC0) != 0x80) {
      return {REPLACEMENT, taken, false};
    }
    value = (value << 6) | (next & 0x3F);
    ++taken;
  }
}

inline void append(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The scalar values of the text, each ill-formed prefix as one U+FFFD.
inline std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> values;
  for (std::size_t at = 0; at < text.size();) {
    const Character character = decode(text, at);
    values.push_back(character.code_point);
    at += character.length;
  }
  return values;
}

inline std::string encode(const std::vector<char32_t>& values) {
  std::string text;
  for (const char32_t value : values) {
    append(text, value);
  }
  return text;
}

inline bool is_valid(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Character character = decode(text, at);
    if (!character.valid) {
      return false;
    }
    at += character.length;
  }
  return true;
}

inline std::string lossy(std::string_view text) {
  return encode(code_points(text));
}

}  // namespace fuzz::utf8
