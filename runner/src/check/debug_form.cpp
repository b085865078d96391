#include "testrun/debug_form.hpp"

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>

#include "check/debug_out.hpp"
#include "check/escaped_text.hpp"
#include "testrun/debug_repr.hpp"

namespace testrun {

namespace {

void append_hex_escape(std::string& out, unsigned code_point) {
  out += "\\u{";
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, code_point, 16).ptr;
  out.append(digits, end);
  out += '}';
}

// Lead bytes 0xC2 0x80..0x9F encode the C1 control characters U+0080..U+009F.
bool is_c1_control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// Without a format, to_chars writes the shortest text that reads back as the same value.
template <typename Number>
void append_chars(std::string& out, Number value) {
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

namespace detail {

namespace {

// Quote, backslash and control characters escaped; everything else as it is.
void append_escaped(std::string& out, std::string_view text) {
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
}

void append_quoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  append_escaped(out, text);
  out += '"';
}

}  // namespace

}  // namespace detail

std::string escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  detail::append_escaped(out, text);
  return out;
}

std::string quoted(std::string_view text) {
  std::string out;
  detail::append_quoted(out, text);
  return out;
}

namespace detail {

std::string render_debug(DebugValue value) {
  DebugOut out;
  value.write(out, value.value);
  return std::move(out.text);
}

void write_raw(DebugOut& out, const char* text, std::size_t length) {
  out.text.append(text, length);
}

void write_quoted(DebugOut& out, const char* text, std::size_t length) {
  append_quoted(out.text, std::string_view(text, length));
}

void write_integer(DebugOut& out, long long value) {
  append_chars(out.text, value);
}

void write_integer(DebugOut& out, unsigned long long value) {
  append_chars(out.text, value);
}

void write_floating(DebugOut& out, float value) {
  append_chars(out.text, value);
}

void write_floating(DebugOut& out, double value) {
  append_chars(out.text, value);
}

void write_floating(DebugOut& out, long double value) {
  append_chars(out.text, value);
}

void write_address(DebugOut& out, std::uintptr_t address) {
  char digits[2 * sizeof address];
  const auto end = std::to_chars(digits, digits + sizeof digits, address, 16).ptr;
  out.text += "0x";
  out.text.append(digits, end);
}

void write_streamed(DebugOut& out, StreamInsertion insert, const void* value) {
  std::ostringstream stream;
  insert(stream, value);
  out.text += std::move(stream).str();
}

}  // namespace detail

}  // namespace testrun
