// The tags of a case, written "[db][slow]", and the tag expressions that select cases by them:
// "[db][slow]" both, "[db],[slow]" either, "~[slow]" not. Tags compare without regard to the
// case of ASCII letters, so "[DB]" selects a case tagged "[db]".
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace testrun {

// The tag that hides a case: it is ignored unless ignored cases are asked for.
inline constexpr std::string_view HIDDEN_TAG = ".";

// The tags of a case's tags text, in the order written, without their brackets; "[.name]" is
// the hidden tag and "name" together. Else why no case can hold the text: a tag is not empty,
// holds neither a bracket, a comma nor a control character, and is UTF-8; nothing stands
// between two tags. The empty text gives no tags.
std::variant<std::vector<std::string_view>, std::string> parse_case_tags(std::string_view text);

// The tags of a text that parse_case_tags accepts; none for any other.
std::vector<std::string_view> case_tags(std::string_view text);

bool is_hidden(const std::vector<std::string_view>& tags);

// One "[tag]" or "~[tag]" of an expression.
struct TagTest {
  std::string tag;
  bool negated = false;
};

// Alternatives separated by commas, each a list of tests that all hold.
struct TagExpression {
  std::vector<std::vector<TagTest>> alternatives;
  // The expression as it was given, for a message that names it.
  std::string written;
};

// The expression, or why it is none. Spaces may stand around tests and commas; every
// alternative holds at least one test. "[.]" names the hidden tag; "[.name]" is refused, since
// only a case's tags take that shorthand.
std::variant<TagExpression, std::string> parse_tag_expression(std::string_view text);

// True when every test of one alternative holds for the tags.
bool tags_match(const TagExpression& expression, const std::vector<std::string_view>& tags);

}  // namespace testrun
