/*
 * Writes and reads the comma-separated text that passes a child its pipe ends and its parent's
 * number, and drains a pipe. The parser takes its fields off the front of one view, so the order
 * of its reads is the format and the rest becomes the detail.
 */
#include "platform/child_process.hpp"

#include <charconv>
#include <type_traits>

#include "platform/child_setting.hpp"

namespace testrun::platform {

namespace {

// The whole text has to be the number: "", "12x", "+5" and a value too large for Number all give
// none.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if constexpr (std::is_signed_v<Number>) {
    if (value < 0) {
      return std::nullopt;
    }
  }
  return value;
}

// The text up to the next comma (or its end), taken off the front.
std::string_view take_field(std::string_view& text) {
  const std::size_t comma = text.find(',');
  const std::string_view field = text.substr(0, comma);
  // Once no comma is left the rest is empty, so "7,8" fails at the parent field.
  text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  return field;
}

}  // namespace

std::string child_setting_value(std::intptr_t read_end, std::intptr_t write_end,
                                std::uint64_t parent, std::string_view detail) {
  std::string value =
      std::to_string(read_end) + "," + std::to_string(write_end) + "," + std::to_string(parent);
  if (!detail.empty()) {
    value += ",";
    value += detail;
  }
  return value;
}

std::optional<ChildSettingParts> child_setting_parts(std::string_view text) {
  const auto read_end = number_of<std::intptr_t>(take_field(text));
  const auto write_end = number_of<std::intptr_t>(take_field(text));
  const auto parent = number_of<std::uint64_t>(take_field(text));
  // "5,6,1200,a,b" passes with the detail "a,b".
  if (!read_end.has_value() || !write_end.has_value() || !parent.has_value() ||
      *read_end == *write_end) {
    return std::nullopt;
  }
  return ChildSettingParts{*read_end, *write_end, *parent, text};
}

std::string read_to_end(NativeFile file) {
  constexpr unsigned WAIT_MS = 1000;
  std::string text;
  char buffer[16384];
  for (;;) {
    // A count of -1 only means nothing came yet, so the loop waits again.
    const std::ptrdiff_t count = read_within(file, buffer, sizeof buffer, WAIT_MS);
    if (count == 0) {
      return text;
    }
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }
}

}  // namespace testrun::platform
