// The tags of a case and the tag expressions that select cases by them: what each text parses
// to or why it is refused, and which tags each expression selects.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "row_check.hpp"
#include "testrun/testrun.hpp"
#include "text/tags.hpp"

namespace {

// The tags joined with "|", or the refusal after "refused: ".
std::string parsed_tags(std::string_view text) {
  // Gives either the tags or a refusal as a string. Text without tags is no refusal: "" parses to
  // an empty list and comes out as "".
  const auto parsed = testrun::parse_case_tags(text);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    return "refused: " + *problem;
  }
  std::string joined;
  for (const std::string_view tag : std::get<std::vector<std::string_view>>(parsed)) {
    // The std::string is needed because a string_view cannot be added to the character pointer
    // before it. The separator is put in only once something is joined, so "[db][slow]" gives
    // "db|slow" with no leading bar.
    joined += (joined.empty() ? "" : "|") + std::string(tag);
  }
  return joined;
}

TESTRUN_CASE(case_tags_parse_or_are_refused) {
  struct Row {
    std::string_view text;
    std::string_view expected;
  };
  // Bytes are counted from 1: in "[db] [slow]" the space follows four bytes and is reported at
  // byte 5. A leading dot is split off as a tag of its own, so "[.db]" equals "[.][db]" and "[..]"
  // gives the dot twice, duplicates being kept. The \xc3\xa9 pair is valid UTF-8, while \xe9 alone
  // is not and is shown escaped in the refusal.
  const std::vector<Row> rows{
      {"", ""},
      {"[db]", "db"},
      {"[db][slow]", "db|slow"},
      {"[slow tests][caf\xc3\xa9]", "slow tests|caf\xc3\xa9"},
      {"[.]", "."},
      {"[.][db]", ".|db"},
      {"[.db]", ".|db"},
      {"[..]", ".|."},
      {"[!mayfail][~x]", "!mayfail|~x"},
      {"db", "refused: \"d\" at byte 1 stands outside a tag"},
      {"[db] [slow]", "refused: \" \" at byte 5 stands outside a tag"},
      {"[db]]", "refused: \"]\" at byte 5 stands outside a tag"},
      {"[db", "refused: the tag at byte 1 has no closing `]`"},
      {"[db][", "refused: the tag at byte 5 has no closing `]`"},
      {"[]", "refused: the tag at byte 1 is empty"},
      {"[a][]", "refused: the tag at byte 4 is empty"},
      {"[a[b]", "refused: the tag \"a[b\" holds a `[`"},
      {"[a,b]", "refused: the tag \"a,b\" holds a `,`"},
      {"[two\nlines]", "refused: the tag \"two\\nlines\" holds a control character"},
      {"[caf\xe9]", "refused: the tag \"caf\\xe9\" is not UTF-8"},
  };
  for (const Row& row : rows) {
    check_row(row.text, parsed_tags(row.text), row.expected);
  }
  check_row("hidden", testrun::is_hidden(testrun::case_tags("[db][.]")), true);
  check_row("hidden by shorthand", testrun::is_hidden(testrun::case_tags("[.db]")), true);
  // The dot counts only as a whole tag or at the start of one; "x." ends in a dot and stays an
  // ordinary tag.
  check_row("not hidden", testrun::is_hidden(testrun::case_tags("[db][x.]")), false);
  // Unlike parse_case_tags, case_tags does not tell a refusal from an absence of tags: both come
  // back as an empty list.
  check_row("refused text has no tags", testrun::case_tags("[db").size(), std::size_t{0});
}

// The cases an expression selects among a few tagged ones, by their tags, joined with " ";
// or the refusal after "refused: ".
std::string selected(std::string_view expression_text) {
  const auto parsed = testrun::parse_tag_expression(expression_text);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    return "refused: " + *problem;
  }
  // Safe to take without a check only because the refusal has already been returned above.
  const auto& expression = std::get<testrun::TagExpression>(parsed);
  std::string chosen;
  // The order here fixes the order in every expected text below. "[DB]" shows that letter case is
  // ignored, and "[.][db]" that matching by itself does not leave hidden cases out.
  for (const std::string_view tags : {"", "[db]", "[db][slow]", "[slow]", "[.][db]", "[DB]"}) {
    if (testrun::tags_match(expression, testrun::case_tags(tags))) {
      // The case without tags is written as "none", since an empty name would vanish from the
      // joined text. The space matters when reading a result: "[db][slow]" is one case with two
      // tags, "[db] [slow]" would be two cases.
      chosen += (chosen.empty() ? "" : " ") + std::string(tags.empty() ? "none" : tags);
    }
  }
  return chosen;
}

TESTRUN_CASE(tag_expressions_select_by_both_either_and_not) {
  struct Row {
    std::string_view expression;
    std::string_view expected;
  };
  // Tags side by side must all hold, and a comma starts another alternative. For "[slow],~[db]"
  // the first picks "[db][slow]" and "[slow]", the second the untagged case and "[slow]"; a case
  // matched by both is listed once. Spaces may stand around tags, but not between `~` and its tag.
  // A comma inside brackets does not split, so "[a,b]" is refused as one tag.
  const std::vector<Row> rows{
      {"[db]", "[db] [db][slow] [.][db] [DB]"},
      {"[Db]", "[db] [db][slow] [.][db] [DB]"},
      {"[db][slow]", "[db][slow]"},
      {"[db],[slow]", "[db] [db][slow] [slow] [.][db] [DB]"},
      {"~[db]", "none [slow]"},
      {"[db]~[slow]", "[db] [.][db] [DB]"},
      {"~[db]~[slow]", "none"},
      {"[slow],~[db]", "none [db][slow] [slow]"},
      {"[.]", "[.][db]"},
      {"~[.]", "none [db] [db][slow] [slow] [DB]"},
      {" [db] [slow] , [.] ", "[db][slow] [.][db]"},
      {"[nothing]", ""},
      {"[a,b]", "refused: the tag \"a,b\" holds a `,`"},
      {"[db],", "refused: alternative 2 holds no tag"},
      {",[db]", "refused: alternative 1 holds no tag"},
      {"[db],,[slow]", "refused: alternative 2 holds no tag"},
      {"  ", "refused: alternative 1 holds no tag"},
      {"db", "refused: \"d\" at byte 1 stands outside a tag"},
      {"[db]slow", "refused: \"s\" at byte 5 stands outside a tag"},
      {"[db", "refused: the tag at byte 1 has no closing `]`"},
      {"~", "refused: the `~` at byte 1 stands before no tag"},
      {"[db]~ [slow]", "refused: the `~` at byte 5 stands before no tag"},
      {"~~[db]", "refused: the `~` at byte 1 stands before no tag"},
      {"[]", "refused: the tag at byte 1 is empty"},
      {"[.db]",
       "refused: the tag \".db\" hides a case only among a case's tags: select the hidden tag "
       "and the other as `[.][db]`"},
      {"[\x1b[0m]", "refused: the tag \"\\u{1b}[0m\" holds a `[`"},
      {"[\x1b]", "refused: the tag \"\\u{1b}\" holds a control character"},
  };
  for (const Row& row : rows) {
    check_row(row.expression, selected(row.expression), row.expected);
  }
}

}  // namespace
