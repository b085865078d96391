// The environment settings beside the command line: what each takes, what it refuses and with
// which message, values from outside shown escaped, and which refusal wins when several
// settings are wrong at once.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "row_check.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/testrun.hpp"

namespace {

using Settings = std::map<std::string, std::string>;

// The returned function holds its own copy of the map, so it stays usable after the caller's map
// is gone. A name set to "" comes back as an empty string and not as `nullopt`, since several
// settings treat empty and unset differently.
testrun::EnvironmentLookup lookup_in(const Settings& settings) {
  return [settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// The quotes keep a value that is set but empty, shown as '', apart from one that is unset, shown
// as -. The value isn't escaped: a path with a line break puts a real line break in the text, and
// the row expecting it has one too.
std::string optional_text(const std::optional<std::string>& value) {
  return value.has_value() ? "'" + *value + "'" : "-";
}

// Each item is quoted so that one empty filter, [""], differs from no filters, [], and a comma
// inside an item can't pass for a separator.
std::string list_text(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i > 0 ? ", " : "") + testrun::quoted(items[i]);
  }
  return text + "]";
}

// The fields the settings set, each as "name value", in one line; a row names the fields it
// expects changed and sees any other that changes.
using Fields = std::vector<std::pair<std::string, std::string>>;

// What a run with no arguments and no settings gives. The names and their order have to match the
// list in `outcome`, because the two are compared as one text. A changed default is changed here,
// and the rows that expect it through `fields({})` follow.
const Fields DEFAULT_FIELDS{{"filters", "[]"},
                            {"shard", "-"},
                            {"status-file", "-"},
                            {"xml", "-"},
                            {"premature", "-"},
                            {"annotations", "off"},
                            {"isolation", "after-crash"},
                            {"trace", "-"},
                            {"status-line", "on"},
                            {"empty-selection", "passes"},
                            {"skip-status", "-"},
                            {"tags", "-"}};

// Both the expected and the actual fields pass through here, so the separators can't differ
// between them. {"shard", "2/3"} and {"xml", "-"} give "shard 2/3, xml -".
std::string fields_text(const Fields& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    text += (text.empty() ? "" : ", ") + name + " " + value;
  }
  return text;
}

// The default fields with the changes.
std::string fields(const Fields& changes) {
  // Works on a copy and replaces values in place, so the order of the defaults holds whatever
  // order the changes come in. A name that isn't among the defaults changes nothing, so a row has
  // to spell its fields as they stand there.
  Fields all = DEFAULT_FIELDS;
  for (const auto& [name, value] : changes) {
    for (auto& field : all) {
      if (field.first == name) {
        field.second = value;
      }
    }
  }
  return fields_text(all);
}

// Gives the words the setting itself takes, so a row can be read against its input. The switch has
// no default branch, which lets a compiler warn when an enumerator is added without a word here.
std::string isolation_text(testrun::Isolation isolation) {
  switch (isolation) {
    case testrun::Isolation::none:
      return "none";
    case testrun::Isolation::after_crash:
      return "after-crash";
    case testrun::Isolation::always:
      return "always";
  }
  // Reached only by a value outside the three enumerators; the function still has to return
  // something then.
  return "?";
}

// The expression's alternatives separated by " or ", each test as "[tag]" or "~[tag]".
std::string tags_text(const std::optional<testrun::TagExpression>& expression) {
  // No expression at all is the state of an unset or empty setting, shown like the other absent
  // fields.
  if (!expression.has_value()) {
    return "-";
  }
  std::string text;
  // The separator goes in once some text is there, so the first alternative has none before it.
  // `[db][slow], ~[net]` is two alternatives, the first with two tests, and gives "[db][slow] or
  // ~[net]".
  for (const auto& tests : expression->alternatives) {
    text += text.empty() ? "" : " or ";
    for (const testrun::TagTest& test : tests) {
      text += (test.negated ? "~[" : "[") + test.tag + "]";
    }
  }
  return text;
}

// The prefix stands for the kind of the error, so each row that expects a refusal checks its kind
// along with its message. The rows expect "error: " for the shard variables and for the command
// line, "failure: " for the TESTRUN_ settings.
std::string error_text(const testrun::OptionsError& error) {
  const bool bad_setting = error.kind == testrun::OptionsError::Kind::bad_setting;
  return (bad_setting ? "failure: " : "error: ") + error.message;
}

// What the program makes of its arguments and settings: "error: ..." for a refusal, "failure:
// ..." for a bad setting, which the runner reports as its own failure, "help", or the fields.
std::string outcome(std::vector<std::string> arguments, const Settings& settings) {
  // The parser expects the program's name first, as in `argv`. Rows leave it out; the list is
  // taken by value so that it can be added without touching the row.
  arguments.insert(arguments.begin(), "prog");
  const testrun::ParseOutcome parsed = testrun::parse_run_options(arguments, lookup_in(settings));
  if (const auto* error = std::get_if<testrun::OptionsError>(&parsed)) {
    return error_text(*error);
  }
  // Help is an outcome of its own, neither options nor an error. It has to be ruled out before the
  // `std::get` below, which throws when the variant holds anything else.
  if (std::holds_alternative<testrun::HelpRequested>(parsed)) {
    return "help";
  }
  const auto& options = std::get<testrun::RunOptions>(parsed);
  // Index before total, the index counted from zero: index 0 of 4 shards reads 0/4, and the
  // highest index of 3 shards reads 2/3.
  const std::string shard = options.shard.has_value() ? std::to_string(options.shard->index) + "/" +
                                                            std::to_string(options.shard->total)
                                                      : "-";
  // In the order of `DEFAULT_FIELDS`. A new option needs an entry in both lists; with an entry in
  // only one, every row that expects fields fails.
  return fields_text({
      {"filters", list_text(options.filters)},
      {"shard", shard},
      {"status-file", optional_text(options.marker_files.shard_status_file)},
      {"xml", optional_text(options.xml_output_file)},
      {"premature", optional_text(options.marker_files.premature_exit_file)},
      {"annotations", options.failure_annotations ? "on" : "off"},
      {"isolation", isolation_text(options.isolation)},
      {"trace", optional_text(options.trace_file)},
      {"status-line", options.status_line ? "on" : "off"},
      {"empty-selection", options.empty_selection_fails ? "fails" : "passes"},
      {"skip-status", options.skip_status ? std::to_string(*options.skip_status) : "-"},
      {"tags", tags_text(options.tag_selection)},
  });
}

// One parse: the arguments without the program's name, the only settings the lookup knows, and the
// whole text `outcome` should give. For an accepted parse that is `fields(...)` with just the
// changes.
struct Row {
  std::string label;
  std::vector<std::string> arguments;
  Settings settings;
  std::string expected;
};

// The tests below share this loop, so a failure is traced to its row by the label; labels within
// one table should differ.
void check_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    check_row(row.label, outcome(row.arguments, row.settings), row.expected);
  }
}

// Like the text for the tags below, this begins with the backtick closing the value, so a row
// writes its value straight before it. The tags' text ends in a colon and a space, because the
// fault found in the expression follows it.
const std::string SKIP_STATUS_SHOULD = "`, should be an exit status from 1 to 255 other than 101.";
const std::string TAGS_SHOULD =
    "`, should be tags in square brackets, a comma between alternatives and `~` before a tag a "
    "case must not have, such as `[db][slow],~[net]`: ";

}  // namespace

// Covers what is accepted. Empty means different things here: an empty path counts as unset, but
// an empty filter is kept as a filter. The filter from the environment is used only when the
// command line gives none; the two are never joined. A status file matters only beside a shard.
TESTRUN_CASE(engine_settings_give_the_shard_files_and_filter) {
  // Numbers may carry a plus sign, and the field shows the parsed number: +4 and +0 give 0/4.
  // 18446744073709551615 is 2^64 - 1, the largest count that fits 64 bits; the next number up is
  // refused in the test below.
  check_rows({
      {"nothing set", {}, {}, fields({})},
      {"a shard with its status file",
       {},
       {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}, {"TEST_SHARD_STATUS_FILE", "s"}},
       fields({{"shard", "2/3"}, {"status-file", "'s'"}})},
      {"numbers as the other settings take them",
       {},
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "+0"}},
       fields({{"shard", "0/4"}})},
      {"the largest shard count",
       {},
       {{"TEST_TOTAL_SHARDS", "18446744073709551615"}, {"TEST_SHARD_INDEX", "7"}},
       fields({{"shard", "7/18446744073709551615"}})},
      {"a status file without a shard is not asked about",
       {},
       {{"TEST_SHARD_STATUS_FILE", "s"}},
       fields({})},
      {"files and filter without a shard",
       {},
       {{"XML_OUTPUT_FILE", "out/test.xml"},
        {"TEST_PREMATURE_EXIT_FILE", "gone"},
        {"TESTBRIDGE_TEST_ONLY", "missing"}},
       fields({{"filters", "[\"missing\"]"}, {"xml", "'out/test.xml'"}, {"premature", "'gone'"}})},
      {"empty paths count as unset",
       {},
       {{"TEST_TOTAL_SHARDS", "2"},
        {"TEST_SHARD_INDEX", "1"},
        {"TEST_SHARD_STATUS_FILE", ""},
        {"XML_OUTPUT_FILE", ""},
        {"TEST_PREMATURE_EXIT_FILE", ""}},
       fields({{"shard", "1/2"}})},
      {"paths are taken as they are, a line break too",
       {},
       {{"XML_OUTPUT_FILE", "a\nb.xml"}, {"TEST_PREMATURE_EXIT_FILE", " gone "}},
       fields({{"xml", "'a\nb.xml'"}, {"premature", "' gone '"}})},
      {"an empty filter is a filter",
       {},
       {{"TESTBRIDGE_TEST_ONLY", ""}},
       fields({{"filters", "[\"\"]"}})},
      {"the command line's filters win over the engine's",
       {"fields", "urls"},
       {{"TESTBRIDGE_TEST_ONLY", "missing"}},
       fields({{"filters", "[\"fields\", \"urls\"]"}})},
      {"filters after -- win too",
       {"--", "--list"},
       {{"TESTBRIDGE_TEST_ONLY", "missing"}},
       fields({{"filters", "[\"--list\"]"}})},
  });
}

// A refusal is one line whatever the values hold: a value from outside shows in its escaped
// form, so that a line break in it cannot forge a line of its own.
TESTRUN_CASE(engine_settings_refusals_show_the_values_escaped) {
  // In the expected texts a doubled backslash is one real backslash: the setting holds a line
  // break, the message a backslash and an n. The total appears in the index's refusal as it was
  // written, +4 and not 4. When one of the two variables is missing, that is what the refusal
  // names, even if the other holds no number.
  check_rows({
      {"total not a number",
       {},
       {{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `three`, should be a positive integer"},
      {"total zero",
       {},
       {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `0`, should be a positive integer"},
      {"total past 64 bits",
       {},
       {{"TEST_TOTAL_SHARDS", "18446744073709551616"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `18446744073709551616`, should be a positive integer"},
      {"total empty",
       {},
       {{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is ``, should be a positive integer"},
      {"index equal to the total",
       {},
       {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "error: TEST_SHARD_INDEX is `3`, should be a number below TEST_TOTAL_SHARDS (3)"},
      {"index negative",
       {},
       {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
       "error: TEST_SHARD_INDEX is `-1`, should be a number below TEST_TOTAL_SHARDS (3)"},
      {"total with a line break",
       {},
       {{"TEST_TOTAL_SHARDS", "4\nerror: forged line"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `4\\nerror: forged line`, should be a positive integer"},
      {"index with a line break",
       {},
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "1\r\nerror: forged line"}},
       "error: TEST_SHARD_INDEX is `1\\r\\nerror: forged line`, should be a number below "
       "TEST_TOTAL_SHARDS (+4)"},
      {"the total escaped in the index's refusal too",
       {},
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "9"}},
       "error: TEST_SHARD_INDEX is `9`, should be a number below TEST_TOTAL_SHARDS (+4)"},
      {"total alone, with a terminal escape",
       {},
       {{"TEST_TOTAL_SHARDS", "\x1b[2J4"}},
       "error: TEST_TOTAL_SHARDS is `\\u{1b}[2J4`, but TEST_SHARD_INDEX is not set"},
      {"index alone, with a tab, a quote and a backslash",
       {},
       {{"TEST_SHARD_INDEX", "0\t\"\\"}},
       "error: TEST_SHARD_INDEX is `0\\t\\\"\\\\`, but TEST_TOTAL_SHARDS is not set"},
      {"letters beyond ASCII stay as they are",
       {},
       {{"TEST_TOTAL_SHARDS", "vier\u00e9"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `vier\u00e9`, should be a positive integer"},
  });
}

// `TESTRUN_ANNOTATIONS` decides whenever it is set, and `GITHUB_ACTIONS` counts only without it. A
// wrong or empty value is refused and doesn't fall back to the CI variable, as the row with `1`
// beside `true` shows. The CI variable itself is never refused: anything but exactly `true` leaves
// annotations off.
TESTRUN_CASE(annotations_follow_the_setting_then_the_ci_variable) {
  const std::string should = "`, should be `github` or `0`.";
  check_rows({
      {"on GitHub Actions", {}, {{"GITHUB_ACTIONS", "true"}}, fields({{"annotations", "on"}})},
      {"only `true` counts: TRUE", {}, {{"GITHUB_ACTIONS", "TRUE"}}, fields({})},
      {"only `true` counts: 1", {}, {{"GITHUB_ACTIONS", "1"}}, fields({})},
      {"only `true` counts: empty", {}, {{"GITHUB_ACTIONS", ""}}, fields({})},
      {"asked for without the CI",
       {},
       {{"TESTRUN_ANNOTATIONS", "github"}},
       fields({{"annotations", "on"}})},
      {"turned off on the CI",
       {},
       {{"TESTRUN_ANNOTATIONS", "0"}, {"GITHUB_ACTIONS", "true"}},
       fields({})},
      {"asked for beside another value of the CI variable",
       {},
       {{"TESTRUN_ANNOTATIONS", "github"}, {"GITHUB_ACTIONS", "false"}},
       fields({{"annotations", "on"}})},
      {"a value in other letters",
       {},
       {{"TESTRUN_ANNOTATIONS", "GitHub"}},
       "failure: TESTRUN_ANNOTATIONS is `GitHub" + should},
      {"refused on the CI too",
       {},
       {{"TESTRUN_ANNOTATIONS", "1"}, {"GITHUB_ACTIONS", "true"}},
       "failure: TESTRUN_ANNOTATIONS is `1" + should},
      {"empty", {}, {{"TESTRUN_ANNOTATIONS", ""}}, "failure: TESTRUN_ANNOTATIONS is `" + should},
      {"a line break shows escaped",
       {},
       {{"TESTRUN_ANNOTATIONS", "github\nerror: forged"}},
       "failure: TESTRUN_ANNOTATIONS is `github\\nerror: forged" + should},
  });
}

// The words are matched exactly, with letter case, dash and trailing space all counting.
// `after-crash` is also the default, so its row expects no changed field. Empty is refused here
// and doesn't count as unset.
TESTRUN_CASE(isolation_takes_its_three_words_only) {
  const std::string should = "`, should be `none`, `after-crash` or `always`.";
  check_rows({
      {"none", {}, {{"TESTRUN_ISOLATION", "none"}}, fields({{"isolation", "none"}})},
      {"after a crash", {}, {{"TESTRUN_ISOLATION", "after-crash"}}, fields({})},
      {"always", {}, {{"TESTRUN_ISOLATION", "always"}}, fields({{"isolation", "always"}})},
      {"other letters",
       {},
       {{"TESTRUN_ISOLATION", "Always"}},
       "failure: TESTRUN_ISOLATION is `Always" + should},
      {"an underscore for the dash",
       {},
       {{"TESTRUN_ISOLATION", "after_crash"}},
       "failure: TESTRUN_ISOLATION is `after_crash" + should},
      {"a space after the word",
       {},
       {{"TESTRUN_ISOLATION", "none "}},
       "failure: TESTRUN_ISOLATION is `none " + should},
      {"empty", {}, {{"TESTRUN_ISOLATION", ""}}, "failure: TESTRUN_ISOLATION is `" + should},
      {"a terminal escape shows escaped",
       {},
       {{"TESTRUN_ISOLATION", "\x1b[31malways"}},
       "failure: TESTRUN_ISOLATION is `\\u{1b}[31malways" + should},
  });
}

// An empty trace path is refused, unlike an empty `XML_OUTPUT_FILE`, which counts as unset. The
// status setting is compared as text and not read as a number: 00 is refused although its value is
// zero. 1 is the default and so changes no field.
TESTRUN_CASE(trace_file_and_status_line_settings) {
  check_rows({
      {"a trace file",
       {},
       {{"TESTRUN_TRACE_FILE", "trace.json"}},
       fields({{"trace", "'trace.json'"}})},
      {"a trace file with spaces",
       {},
       {{"TESTRUN_TRACE_FILE", "/tmp/a b.json"}},
       fields({{"trace", "'/tmp/a b.json'"}})},
      {"an empty trace file",
       {},
       {{"TESTRUN_TRACE_FILE", ""}},
       "failure: TESTRUN_TRACE_FILE is ``, should be the path of a file."},
      {"status line on", {}, {{"TESTRUN_STATUS", "1"}}, fields({})},
      {"status line off", {}, {{"TESTRUN_STATUS", "0"}}, fields({{"status-line", "off"}})},
      {"status line empty",
       {},
       {{"TESTRUN_STATUS", ""}},
       "failure: TESTRUN_STATUS is ``, should be `0` or `1`."},
      {"status line a word",
       {},
       {{"TESTRUN_STATUS", "off"}},
       "failure: TESTRUN_STATUS is `off`, should be `0` or `1`."},
      {"status line 00",
       {},
       {{"TESTRUN_STATUS", "00"}},
       "failure: TESTRUN_STATUS is `00`, should be `0` or `1`."},
      {"status line with a line break",
       {},
       {{"TESTRUN_STATUS", "1\nerror: forged"}},
       "failure: TESTRUN_STATUS is `1\\nerror: forged`, should be `0` or `1`."},
  });
}

// Takes the two settings through the whole option parser, where run_end_settings_tests.cpp calls
// their reader directly. Most rows stand in both files, so a change of wording or range touches
// both.
TESTRUN_CASE(run_end_settings_take_their_words_and_statuses_only) {
  // 18446744073709551693 is 2^64 + 77 and would pass as 77 if the number wrapped. The value of
  // 5000 digits is far past any integer type, and the message has to repeat it uncut. `+77` is
  // accepted and shown as 77, while a leading space is refused.
  check_rows({
      {"empty selection fails",
       {},
       {{"TESTRUN_EMPTY_SELECTION", "fail"}},
       fields({{"empty-selection", "fails"}})},
      {"empty selection passes", {}, {{"TESTRUN_EMPTY_SELECTION", "pass"}}, fields({})},
      {"a word of its own",
       {},
       {{"TESTRUN_EMPTY_SELECTION", "FAIL"}},
       "failure: TESTRUN_EMPTY_SELECTION is `FAIL`, should be `fail` or `pass`."},
      {"empty selection empty",
       {},
       {{"TESTRUN_EMPTY_SELECTION", ""}},
       "failure: TESTRUN_EMPTY_SELECTION is ``, should be `fail` or `pass`."},
      {"a forged line shows escaped",
       {},
       {{"TESTRUN_EMPTY_SELECTION", "fail\nerror: forged"}},
       "failure: TESTRUN_EMPTY_SELECTION is `fail\\nerror: forged`, should be `fail` or "
       "`pass`."},
      {"both",
       {},
       {{"TESTRUN_EMPTY_SELECTION", "fail"}, {"TESTRUN_SKIP_STATUS", "77"}},
       fields({{"empty-selection", "fails"}, {"skip-status", "77"}})},
      {"lowest skip status", {}, {{"TESTRUN_SKIP_STATUS", "1"}}, fields({{"skip-status", "1"}})},
      {"highest skip status",
       {},
       {{"TESTRUN_SKIP_STATUS", "255"}},
       fields({{"skip-status", "255"}})},
      {"a plus before the skip status",
       {},
       {{"TESTRUN_SKIP_STATUS", "+77"}},
       fields({{"skip-status", "77"}})},
      {"the success status",
       {},
       {{"TESTRUN_SKIP_STATUS", "0"}},
       "failure: TESTRUN_SKIP_STATUS is `0" + SKIP_STATUS_SHOULD},
      {"the failure status",
       {},
       {{"TESTRUN_SKIP_STATUS", "101"}},
       "failure: TESTRUN_SKIP_STATUS is `101" + SKIP_STATUS_SHOULD},
      {"past a byte",
       {},
       {{"TESTRUN_SKIP_STATUS", "256"}},
       "failure: TESTRUN_SKIP_STATUS is `256" + SKIP_STATUS_SHOULD},
      {"past 64 bits",
       {},
       {{"TESTRUN_SKIP_STATUS", "18446744073709551693"}},
       "failure: TESTRUN_SKIP_STATUS is `18446744073709551693" + SKIP_STATUS_SHOULD},
      {"negative",
       {},
       {{"TESTRUN_SKIP_STATUS", "-77"}},
       "failure: TESTRUN_SKIP_STATUS is `-77" + SKIP_STATUS_SHOULD},
      {"skip status empty",
       {},
       {{"TESTRUN_SKIP_STATUS", ""}},
       "failure: TESTRUN_SKIP_STATUS is `" + SKIP_STATUS_SHOULD},
      {"spaces",
       {},
       {{"TESTRUN_SKIP_STATUS", " 77"}},
       "failure: TESTRUN_SKIP_STATUS is ` 77" + SKIP_STATUS_SHOULD},
      {"a long value shows whole",
       {},
       {{"TESTRUN_SKIP_STATUS", std::string(5000, '7')}},
       "failure: TESTRUN_SKIP_STATUS is `" + std::string(5000, '7') + SKIP_STATUS_SHOULD},
  });
}

// The parse of each expression is the tags module's (tests/runner/text/tags_tests.cpp); these
// rows show the setting's part: unset or empty selects by no tags, a fault is the runner's
// failure with the value escaped and the fault named.
TESTRUN_CASE(tag_selection_takes_a_tag_expression) {
  // Faults are located by counting from one. In `[db]` followed by a line break the tag fills
  // bytes 1 to 4, so the break is byte 5. In `[db],` the comma opens a second alternative with
  // nothing in it, which is a fault, although a wholly empty setting isn't. Spaces after a comma
  // are accepted and leave no trace in the parsed tags.
  check_rows({
      {"unset", {}, {}, fields({})},
      {"empty", {}, {{"TESTRUN_TAGS", ""}}, fields({})},
      {"both, either, not",
       {},
       {{"TESTRUN_TAGS", "[db][slow], ~[net]"}},
       fields({{"tags", "[db][slow] or ~[net]"}})},
      {"hidden", {}, {{"TESTRUN_TAGS", "[.]"}}, fields({{"tags", "[.]"}})},
      {"no brackets",
       {},
       {{"TESTRUN_TAGS", "slow"}},
       "failure: TESTRUN_TAGS is `slow" + TAGS_SHOULD + "\"s\" at byte 1 stands outside a tag."},
      {"a forged line shows escaped",
       {},
       {{"TESTRUN_TAGS", "[db]\nerror: forged"}},
       "failure: TESTRUN_TAGS is `[db]\\nerror: forged" + TAGS_SHOULD +
           "\"\\n\" at byte 5 stands outside a tag."},
      {"a trailing comma",
       {},
       {{"TESTRUN_TAGS", "[db],"}},
       "failure: TESTRUN_TAGS is `[db]," + TAGS_SHOULD + "alternative 2 holds no tag."},
  });
}

// With several settings wrong, the first in the order they are read is refused: for each bad
// setting, the rows give it and every one read after it.
TESTRUN_CASE(the_first_bad_setting_read_is_the_one_refused) {
  // The order of this list is what the test claims about the parser, so a new setting belongs at
  // the place where it is read. Each entry is wrong in just one way: the shard entry also sets a
  // valid index, as a total alone would be refused for the missing index instead.
  const std::vector<std::pair<Settings, std::string>> bad_in_order{
      {{{"TESTRUN_TIMEOUT", "soon"}},
       "failure: TESTRUN_TIMEOUT is `soon`, should be a number of seconds."},
      {{{"TESTRUN_RETRIES", "many"}},
       "failure: TESTRUN_RETRIES is `many`, should be a number of retries from 0 to 4294967295."},
      {{{"TEST_TOTAL_SHARDS", "two"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `two`, should be a positive integer"},
      {{{"TESTRUN_ANNOTATIONS", "gitlab"}},
       "failure: TESTRUN_ANNOTATIONS is `gitlab`, should be `github` or `0`."},
      {{{"TESTRUN_ISOLATION", "never"}},
       "failure: TESTRUN_ISOLATION is `never`, should be `none`, `after-crash` or `always`."},
      {{{"TESTRUN_TRACE_FILE", ""}},
       "failure: TESTRUN_TRACE_FILE is ``, should be the path of a file."},
      {{{"TESTRUN_STATUS", "yes"}}, "failure: TESTRUN_STATUS is `yes`, should be `0` or `1`."},
      {{{"TESTRUN_EMPTY_SELECTION", "warn"}},
       "failure: TESTRUN_EMPTY_SELECTION is `warn`, should be `fail` or `pass`."},
      {{{"TESTRUN_SKIP_STATUS", "none"}},
       "failure: TESTRUN_SKIP_STATUS is `none" + SKIP_STATUS_SHOULD},
      {{{"TESTRUN_TAGS", "db"}},
       "failure: TESTRUN_TAGS is `db" + TAGS_SHOULD + "\"d\" at byte 1 stands outside a tag."},
  };
  std::vector<Row> rows;
  // Builds one row per entry, holding that entry and all after it. The first row sets everything
  // and expects the timeout's message; the third starts at the shard and expects the shard's; the
  // last holds only the tags. A setting read earlier than its place here would win in a row that
  // expects another message.
  for (std::size_t first = 0; first < bad_in_order.size(); ++first) {
    Settings settings;
    for (std::size_t later = first; later < bad_in_order.size(); ++later) {
      settings.insert(bad_in_order[later].first.begin(), bad_in_order[later].first.end());
    }
    // The label is the entry's first key in the map's sorted order, not the first one written: the
    // shard entry is labelled "from TEST_SHARD_INDEX", since that sorts before
    // `TEST_TOTAL_SHARDS`. The empty braces are the arguments.
    rows.push_back({"from " + bad_in_order[first].first.begin()->first,
                    {},
                    settings,
                    bad_in_order[first].second});
  }
  // Every bad setting at once, for the rows below, where something outside the list has to win
  // over all of them.
  Settings all;
  for (const auto& [settings, message] : bad_in_order) {
    all.insert(settings.begin(), settings.end());
  }
  // The prefix is "error: " and not "failure: ", so the row also shows that the fault is put down
  // to the command line and not to a setting.
  rows.push_back({"a refused command line comes first",
                  {"--color", "rarely"},
                  all,
                  "error: argument for --color must be auto, always, or never (was rarely)"});
  // Help is given even though each of the settings would be refused in an ordinary run.
  rows.push_back({"help comes first", {"--help"}, all, "help"});
  // A copy, so that `all` keeps only the settings from the list. The threshold `9` is one number
  // where two separated by a comma are expected. Its message has to win over that of
  // `TESTRUN_TIMEOUT`, the first entry in the list, which is still `soon` here.
  Settings with_thresholds = all;
  with_thresholds.emplace("TESTRUN_UNSTABLE", "1");
  with_thresholds.emplace("TESTRUN_TIME_UNIT", "9");
  rows.push_back({"the time thresholds come before the time limit",
                  {"-Z", "unstable-options", "--report-time"},
                  with_thresholds,
                  "failure: Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers "
                  "separated by comma, but got 9"});
  check_rows(rows);
}
