/*
 * Holds the primitives from which debug forms are built, each appending to the text of a DebugOut.
 * render_debug starts an empty one, calls the value's own write function on it and returns the
 * text. Numbers go through to_chars, so the output does not depend on the locale.
 */
#include "testrun/debug_form.hpp"

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>

#include "check/debug_out.hpp"
#include "testrun/debug_repr.hpp"
#include "text/escaped_text.hpp"

namespace testrun {

namespace {

// Without a format, to_chars writes the shortest text that reads back as the same value.
template <typename Number>
void append_chars(std::string& out, Number value) {
  // Ample for the shortest form, which turns to an exponent when that is shorter: 1e300 takes 6
  // characters, not 301.
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

namespace detail {

namespace {

void append_quoted(std::string& out, std::string_view text) {
  // The 2 is for the quotes; escapes may still make the text grow beyond this.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  append_escaped(out, text);
  out += '"';
}

}  // namespace

}  // namespace detail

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

// The length decides where the text ends, so it needs no terminating null.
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
  // Two hexadecimal digits per byte hold the largest address. Leading zeros are not written, so
  // 255 gives 0xff.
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
