#include "testrun/check.hpp"

#include <cstdio>

namespace testrun {

namespace {

void append_hex_escape(std::string& out, unsigned code_point) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "\\u{%x}", code_point);
  out += digits;
}

// Lead bytes 0xC2 0x80..0x9F encode the C1 control characters U+0080..U+009F.
bool is_c1_control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

void fail_check(std::string message, const SourcePosition& position) {
  throw CheckFailure{std::move(message), position};
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t at = 0; at < text.size(); ++at) {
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
  out += '"';
  return out;
}

namespace detail {

void fail_equality(const std::string& left, const std::string& right,
                   const SourcePosition& position) {
  fail_check("assertion `left == right` failed\n  left: " + left + "\n right: " + right, position);
}

void fail_index(std::size_t length, std::size_t index, const SourcePosition& position) {
  fail_check("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
                 std::to_string(index),
             position);
}

}  // namespace detail

}  // namespace testrun
