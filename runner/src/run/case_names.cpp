#include "run/case_names.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "testrun/testrun.hpp"
#include "text/escaped_text.hpp"
#include "text/spaces.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// Where each compiler's name of a lambda begins to name the lambda itself.
constexpr std::array<std::string_view, 3> LAMBDA_MARKS = {"<lambda", "(anonymous class)",
                                                          "(lambda at "};
// clang writes the lambda's return type first.
constexpr std::string_view RETURN_TYPE = "auto ";
// The anonymous namespace as g++, as clang, and as the mangled names of both write it.
constexpr std::array<std::string_view, 4> LEFT_OUT = {"{anonymous}", "(anonymous namespace)",
                                                      "_GLOBAL__N_1", "detail"};

// Appends a namespace to the path unless it is one that names leave out.
void append_namespace(std::string& path, std::string_view name) {
  if (name.empty() || std::find(LEFT_OUT.begin(), LEFT_OUT.end(), name) != LEFT_OUT.end()) {
    return;
  }
  if (!path.empty()) {
    path += "::";
  }
  path += name;
}

// Takes one "<length><name>" of a mangled name from the front of text.
std::optional<std::string_view> take_source_name(std::string_view& text) {
  std::size_t length = 0;
  std::size_t digits = 0;
  // Names in a program are far shorter than this; a longer length is no name.
  constexpr std::size_t LONGEST = 100000;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    length = length * 10 + static_cast<std::size_t>(text[digits] - '0');
    ++digits;
    if (length > LONGEST) {
      return std::nullopt;
    }
  }
  if (digits == 0 || length == 0 || length > text.size() - digits) {
    return std::nullopt;
  }
  const std::string_view name = text.substr(digits, length);
  text.remove_prefix(digits + length);
  return name;
}

}  // namespace

std::optional<std::string> place_namespace_path(std::string_view mangled_pointer) {
  std::string_view text = mangled_pointer;
  if (!text.starts_with('P')) {
    return std::nullopt;
  }
  text.remove_prefix(1);
  if (!text.starts_with('N')) {
    const auto place = take_source_name(text);
    return place && text.empty() ? std::optional<std::string>("") : std::nullopt;
  }
  text.remove_prefix(1);
  std::vector<std::string_view> names;
  while (!text.starts_with('E')) {
    const auto name = take_source_name(text);
    if (!name) {
      return std::nullopt;
    }
    names.push_back(*name);
  }
  // The last name is the place itself, and nothing follows the nested name's end.
  if (names.size() < 2 || text != "E") {
    return std::nullopt;
  }
  std::string path;
  for (std::size_t index = 0; index + 1 < names.size(); ++index) {
    append_namespace(path, names[index]);
  }
  return path;
}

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
    append_namespace(path, scope.substr(0, separator));
    scope = separator == std::string_view::npos ? std::string_view() : scope.substr(separator + 2);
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
  return name_problem(label, "label");
}

std::optional<std::string> name_problem(std::string_view text, std::string_view noun) {
  const std::string its = "its " + std::string(noun);
  if (text.empty()) {
    return its + " is empty";
  }
  const auto control = std::find_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (control != text.end()) {
    return its + " \"" + escaped_text(text) + "\" holds a control character";
  }
  if (!is_valid_utf8(text)) {
    return its + " \"" + escaped_bytes(text) + "\" is not UTF-8";
  }
  return std::nullopt;
}

}  // namespace testrun
