/*
 * Reads bracketed tags from text and tests a case's tags against an expression. Both parsers walk
 * an index over the text and hand each `[` to read_bracketed_tag, which gives the tag, the index
 * to resume at and the problem, if any; the first problem ends the parse and becomes its message.
 * parse_case_tags returns views into the caller's text, which must outlive them, while
 * parse_tag_expression copies its tags. Matching and the hidden check share has_tag, and so one
 * comparison.
 */
#include "text/tags.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "text/escaped_text.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// What separates the alternatives of an expression, and what leaves a tag out.
constexpr char ALTERNATIVE_SEPARATOR = ',';
constexpr char NEGATION = '~';

// A place in a text for a message: bytes counted from 1, as an editor counts columns.
std::string byte_place(std::size_t index) {
  return "byte " + std::to_string(index + 1);
}

// A `]` needs no check here, since the caller cuts the tag before the first one. An empty tag has
// nothing to quote, so its message gives the place of its `[` instead.
std::optional<std::string> tag_problem(std::string_view tag, std::size_t open) {
  if (tag.empty()) {
    return "the tag at " + byte_place(open) + " is empty";
  }
  for (const char forbidden : {'[', ALTERNATIVE_SEPARATOR}) {
    if (tag.find(forbidden) != std::string_view::npos) {
      return "the tag \"" + escaped_bytes(tag) + "\" holds a `" + std::string(1, forbidden) + "`";
    }
  }
  const bool has_control = std::any_of(tag.begin(), tag.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20 without
    // this cast, refusing every non-ASCII tag.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (has_control) {
    return "the tag \"" + escaped_bytes(tag) + "\" holds a control character";
  }
  if (!is_valid_utf8(tag)) {
    return "the tag \"" + escaped_bytes(tag) + "\" is not UTF-8";
  }
  return std::nullopt;
}

// The tag whose "[" stands at open, and the index just past its "]"; or why there is none.
struct BracketedTag {
  std::string_view tag;
  std::size_t end = 0;
  std::optional<std::string> problem;
};

// Expects a `[` at open. For "[db][slow]" and open 0, close is 3, the tag is "db" and end is 4,
// where the next tag starts.
BracketedTag read_bracketed_tag(std::string_view text, std::size_t open) {
  const std::size_t close = text.find(']', open + 1);
  if (close == std::string_view::npos) {
    return {
        .tag = {}, .end = 0, .problem = "the tag at " + byte_place(open) + " has no closing `]`"};
  }
  const std::string_view tag = text.substr(open + 1, close - open - 1);
  return {.tag = tag, .end = close + 1, .problem = tag_problem(tag, open)};
}

std::string outside_a_tag(std::string_view text, std::size_t at) {
  return "\"" + escaped_bytes(text.substr(at, 1)) + "\" at " + byte_place(at) +
         " stands outside a tag";
}

bool same_tag(std::string_view left, std::string_view right) {
  // Only A to Z move, so the bytes of longer UTF-8 characters must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [&](char l, char r) { return lower(l) == lower(r); });
}

bool has_tag(const std::vector<std::string_view>& tags, std::string_view tag) {
  return std::any_of(tags.begin(), tags.end(),
                     [&](std::string_view held) { return same_tag(held, tag); });
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::variant<std::vector<std::string_view>, std::string> parse_case_tags(std::string_view text) {
  std::vector<std::string_view> tags;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '[') {
      return outside_a_tag(text, at);
    }
    const BracketedTag read = read_bracketed_tag(text, at);
    if (read.problem) {
      return *read.problem;
    }
    // The size test keeps "[.]" one tag, while "[.db]" gives "." and "db".
    if (read.tag.size() > 1 && read.tag.starts_with(HIDDEN_TAG)) {
      tags.push_back(HIDDEN_TAG);
      tags.push_back(read.tag.substr(HIDDEN_TAG.size()));
    } else {
      tags.push_back(read.tag);
    }
    at = read.end;
  }
  return tags;
}

std::vector<std::string_view> case_tags(std::string_view text) {
  auto parsed = parse_case_tags(text);
  if (auto* tags = std::get_if<std::vector<std::string_view>>(&parsed)) {
    return std::move(*tags);
  }
  return {};
}

bool is_hidden(const std::vector<std::string_view>& tags) {
  return has_tag(tags, HIDDEN_TAG);
}

std::variant<TagExpression, std::string> parse_tag_expression(std::string_view text) {
  TagExpression expression;
  expression.written = std::string(text);
  // One alternative is open from the start, so an empty text fails as alternative 1, and "[db],"
  // as alternative 2.
  expression.alternatives.emplace_back();
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && is_space(text[at])) {
      ++at;
    }
    if (at == text.size() || text[at] == ALTERNATIVE_SEPARATOR) {
      if (expression.alternatives.back().empty()) {
        return "alternative " + std::to_string(expression.alternatives.size()) + " holds no tag";
      }
      if (at == text.size()) {
        return expression;
      }
      expression.alternatives.emplace_back();
      ++at;
      continue;
    }
    // The `~` must touch its bracket: in "~ [db]" the character at open is a space, which is
    // refused.
    const bool negated = text[at] == NEGATION;
    const std::size_t open = negated ? at + 1 : at;
    if (open == text.size() || text[open] != '[') {
      return negated ? "the `~` at " + byte_place(at) + " stands before no tag"
                     : outside_a_tag(text, at);
    }
    const BracketedTag read = read_bracketed_tag(text, open);
    if (read.problem) {
      return *read.problem;
    }
    if (read.tag.size() > 1 && read.tag.starts_with(HIDDEN_TAG)) {
      return "the tag \"" + escaped_bytes(read.tag) + "\" hides a case only among a case's " +
             "tags: select the hidden tag and the other as `[.][" +
             escaped_bytes(read.tag.substr(HIDDEN_TAG.size())) + "]`";
    }
    expression.alternatives.back().push_back(TagTest{std::string(read.tag), negated});
    at = read.end;
  }
}

bool tags_match(const TagExpression& expression, const std::vector<std::string_view>& tags) {
  return std::any_of(expression.alternatives.begin(), expression.alternatives.end(),
                     [&](const std::vector<TagTest>& tests) {
                       return std::all_of(tests.begin(), tests.end(), [&](const TagTest& test) {
                         // A plain test wants the tag present, a negated one wants it absent.
                         return has_tag(tags, test.tag) != test.negated;
                       });
                     });
}

}  // namespace testrun
