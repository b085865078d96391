/*
 * Builds escaped copies of text. append_escaped does the work byte by byte and escaped_text wraps
 * it; escaped_bytes first splits its input into UTF-8 characters, hands the valid ones to
 * append_escaped and writes the others as hexadecimal bytes.
 */
#include "text/escaped_text.hpp"

#include <charconv>

#include "text/utf8.hpp"

namespace testrun {

namespace {

void append_hex_escape(std::string& out, unsigned code_point) {
  out += "\\u{";
  // Eight digits hold any 32-bit value in base 16, so the conversion has room.
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, code_point, 16).ptr;
  out.append(digits, end);
  out += '}';
}

// Lead bytes 0xC2 0x80..0x9F encode the C1 control characters U+0080..U+009F.
bool is_c1_control(std::string_view text, std::size_t at) {
  // The length is tested before the second byte is read, so a lone 0xC2 at the end is no control.
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

// Quote, backslash and control characters escaped; everything else as it is.
void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Unsigned, since a negative char would pass the test for values below 0x20.
    const auto byte = static_cast<unsigned char>(text[at]);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          append_hex_escape(out, byte);
        } else if (is_c1_control(text, at)) {
          append_hex_escape(out, static_cast<unsigned char>(text[at + 1]));
          ++at;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
}

std::string escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string escaped_bytes(std::string_view bytes) {
  constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Character character = decode_utf8_at(bytes, at);
    if (character.valid) {
      append_escaped(out, bytes.substr(at, character.length));
    } else {
      for (std::size_t byte = at; byte < at + character.length; ++byte) {
        const auto value = static_cast<unsigned char>(bytes[byte]);
        out += "\\x";
        out += HEX_DIGITS[value >> 4];
        out += HEX_DIGITS[value & 0xF];
      }
    }
    // The loop advances by this alone, so it needs a length of at least 1 for invalid sequences
    // too.
    at += character.length;
  }
  return out;
}

}  // namespace testrun
