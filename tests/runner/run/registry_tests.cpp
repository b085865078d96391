// The registry of macro-registered cases: names given as texts and tags, as the registry turns
// their records into cases or refuses them before anything runs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "row_check.hpp"
#include "run/registry.hpp"
#include "testrun/testrun.hpp"

namespace {

// These tests stop once the cases are collected, so this body is never called; it only gives each
// record a function to point at.
void passes() {}

// A record as a macro at line `line` of tests/named.cpp leaves it: named by a text when
// `text_name`, else by an identifier at file scope.
struct Given {
  // A view rather than a C string, so that a name can hold a null byte: the row with
  // "nul\0inside"sv keeps its 10 bytes, where a plain literal would end after "nul".
  std::string_view name;
  // Null stands for a macro without tags. Such a case prints with nothing between its two spaces,
  // as in "adds_lines  runs".
  const char* tags = nullptr;
  bool text_name = true;
  std::uint32_t line = 1;
};

// The record borrows the name and the tags by pointer and copies neither, so the texts must
// outlive it; the rows below pass string literals, which do.
testrun::detail::CaseRecord record_of(const Given& given) {
  const auto length = static_cast<std::uint32_t>(given.name.size());
  // A text is written with two quotes around it and an identifier without. The name that starts
  // with "Zo" has 20 bytes, so its written length is 22 and a start at column 20 gives the end
  // column 42.
  return testrun::detail::CaseRecord{.name = given.name.data(),
                                     .name_length = length,
                                     .written_length = given.text_name ? length + 2 : length,
                                     .group = nullptr,
                                     .scope = given.text_name ? nullptr : "",
                                     .place = nullptr,
                                     .file = "tests/named.cpp",
                                     .line = given.line,
                                     .column = 20,
                                     .body = &passes,
                                     .bench = nullptr,
                                     .family = nullptr,
                                     .attributes = {.tags = given.tags}};
}

// The registry's cases in order, each "{name} {tags} {ignored or not}" on a line of its own,
// with the position of the first; or its refusal.
std::string collected(const std::vector<Given>& given) {
  std::vector<testrun::detail::CaseRecord> records;
  for (const Given& one : given) {
    records.push_back(record_of(one));
  }
  // The addresses are taken in a second pass, once the vector above has stopped growing: a
  // push_back that reallocates would leave earlier pointers dangling.
  std::vector<const testrun::detail::CaseRecord*> linked;
  for (const testrun::detail::CaseRecord& record : records) {
    linked.push_back(&record);
  }
  const testrun::Registry registry = testrun::collect_cases(linked);
  // A refusal stands for the whole collection, so its text is returned alone and no case is listed
  // beside it.
  if (registry.refusal) {
    return *registry.refusal;
  }
  std::string text;
  for (const testrun::TestDescriptor* test : registry.tests) {
    text += std::string(test->name) + " " + std::string(test->tags) +
            (test->ignore ? " ignored" : " runs") + "\n";
  }
  // The check keeps front() off an empty vector. The first case's columns are enough to show that
  // the quotes are counted: "a" spans 20-23.
  if (!registry.tests.empty()) {
    const testrun::TestDescriptor& first = *registry.tests.front();
    text += std::to_string(first.start_col) + "-" + std::to_string(first.end_col) + "\n";
  }
  return text;
}

TESTRUN_CASE(names_given_as_texts_and_tags_become_cases_or_are_refused) {
  struct Row {
    std::string_view label;
    std::vector<Given> given;
    std::string_view expected;
  };
  using namespace std::string_view_literals;
  const std::vector<Row> rows{
      {"texts and identifiers sort together",
       {{"reads a card"}, {"adds_lines", nullptr, false}, {"Zo\xc3\xab [x] \"y\" ;$ a::b"}},
       "Zo\xc3\xab [x] \"y\" ;$ a::b  runs\nadds_lines  runs\nreads a card  runs\n20-42\n"},
      {"tags are kept; the hidden tag ignores",
       {{"a", "[db][slow]"}, {"b", "[.]"}, {"c", "[.db]"}, {"d", "[x.]"}},
       "a [db][slow] runs\nb [.] ignored\nc [.db] ignored\nd [x.] runs\n20-23\n"},
      {"empty name",
       {{"fine"}, {"", nullptr, true, 7}},
       "error: the case at tests/named.cpp:7:20 cannot be named: its name is empty\n"},
      {"control character",
       {{"two\nlines", nullptr, true, 3}},
       "error: the case at tests/named.cpp:3:20 cannot be named: its name \"two\\nlines\" holds "
       "a control character\n"},
      {"embedded null",
       {{"nul\0inside"sv, nullptr, true, 3}},
       "error: the case at tests/named.cpp:3:20 cannot be named: its name \"nul\\0inside\" "
       "holds a control character\n"},
      {"not UTF-8",
       {{"caf\xe9", nullptr, true, 4}},
       "error: the case at tests/named.cpp:4:20 cannot be named: its name \"caf\\xe9\" is not "
       "UTF-8\n"},
      {"a text registered twice",
       {{"said twice", nullptr, true, 9}, {"said twice", nullptr, true, 2}},
       "error: two test cases are named `said twice`: at tests/named.cpp:2:20 and at "
       "tests/named.cpp:9:20\n"},
      {"a text that is an identifier's name",
       {{"same", nullptr, true, 5}, {"same", nullptr, false, 6}},
       "error: two test cases are named `same`: at tests/named.cpp:5:20 and at "
       "tests/named.cpp:6:20\n"},
      {"tags outside brackets",
       {{"tagged", "db,slow", true, 8}},
       "error: the tags \"db,slow\" of `tagged` at tests/named.cpp:8:20 cannot be read: \"d\" at "
       "byte 1 stands outside a tag\n"},
      {"tags of an identifier's case",
       {{"plain", "[db][]", false, 8}},
       "error: the tags \"[db][]\" of `plain` at tests/named.cpp:8:20 cannot be read: the tag "
       "at byte 5 is empty\n"},
  };
  for (const Row& row : rows) {
    check_row(row.label, collected(row.given), row.expected);
  }
}

}  // namespace
