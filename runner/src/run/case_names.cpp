#include "run/case_names.hpp"

#include <algorithm>
#include <array>

#include "testrun/testrun.hpp"
#include "text/escaped_text.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// Where each compiler's name of a lambda begins to name the lambda itself.
constexpr std::array<std::string_view, 3> LAMBDA_MARKS = {"<lambda", "(anonymous class)",
                                                          "(lambda at "};
// clang writes the lambda's return type first.
constexpr std::string_view RETURN_TYPE = "auto ";
constexpr std::array<std::string_view, 3> LEFT_OUT = {"{anonymous}", "(anonymous namespace)",
                                                      "detail"};

std::string_view without_spaces_around(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string namespace_path(std::string_view lambda_name) {
  std::size_t end = std::string_view::npos;
  for (const std::string_view mark : LAMBDA_MARKS) {
    end = std::min(end, lambda_name.find(mark));
  }
  std::string_view scope = lambda_name.substr(0, end == std::string_view::npos ? 0 : end);
  if (scope.starts_with(RETURN_TYPE)) {
    scope.remove_prefix(RETURN_TYPE.size());
  }
  std::string path;
  while (!scope.empty()) {
    const std::size_t separator = scope.find("::");
    const std::string_view segment = scope.substr(0, separator);
    scope = separator == std::string_view::npos ? std::string_view() : scope.substr(separator + 2);
    if (segment.empty() || std::find(LEFT_OUT.begin(), LEFT_OUT.end(), segment) != LEFT_OUT.end()) {
      continue;
    }
    if (!path.empty()) {
      path += "::";
    }
    path += segment;
  }
  return path;
}

std::string_view written_type(std::string_view types, std::size_t index) {
  // The text is a constant of the build, ended by a null character, as the scan needs it.
  const char* text = types.data();
  std::size_t start = 0;
  for (std::size_t skipped = 0; skipped < index && text[start] != '\0'; ++skipped) {
    start = detail::written_item_end(text, start);
    if (text[start] != '\0') {
      ++start;
    }
  }
  return without_spaces_around(types.substr(start, detail::written_item_end(text, start) - start));
}

std::optional<std::string> label_problem(std::string_view label) {
  if (label.empty()) {
    return "its label is empty";
  }
  const auto control = std::find_if(label.begin(), label.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (control != label.end()) {
    return "its label \"" + escaped_text(label) + "\" holds a control character";
  }
  if (!is_valid_utf8(label)) {
    return "its label \"" + escaped_bytes(label) + "\" is not UTF-8";
  }
  return std::nullopt;
}

}  // namespace testrun
