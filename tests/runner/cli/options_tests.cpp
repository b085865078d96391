// The runner's command line: parse errors, help, the order of refusals, the unstable gate,
// environment settings and the help layout.
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/option_table.hpp"
#include "cli/options.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::ColorChoice;
using testrun::IgnoredMode;
using testrun::OutputFormat;
using testrun::RunOptions;

using Settings = std::map<std::string, std::string>;

// Checks parse_run_options and the help functions with tables of rows. A row gives arguments and a
// made-up environment; command_line puts a program name in front, lookup answers for the
// environment, and outcome_text flattens the returned variant to one text. check_texts compares
// that with a literal text, check_options with the rendering of default options the row has
// changed. Together the tables fix an order: malformed arguments are refused first, then help is
// answered, then the options are judged one after another.
const Settings UNSTABLE{{"TESTRUN_UNSTABLE", "1"}};

// Works on its own copy, so the caller's map stays as it was. emplace does not overwrite: a
// TESTRUN_UNSTABLE already in the map keeps its value.
Settings with_unstable(Settings settings) {
  settings.emplace("TESTRUN_UNSTABLE", "1");
  return settings;
}

// The returned function holds a copy of the map, which matters for calls such as lookup({}), where
// the map is a temporary. An absent name gives nullopt and a name set to nothing gives an empty
// string; settings such as TESTRUN_NOCAPTURE treat the two differently.
testrun::EnvironmentLookup lookup(const Settings& settings) {
  return [settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// The parser takes the first argument as the program's name, so without "prog" in front a row's
// own first argument would be swallowed. {"-h"} becomes {"prog", "-h"}, and the name turns up
// again in the usage line that HELP expects.
std::vector<std::string> command_line(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "prog");
  return arguments;
}

// Items keep their order, since the order of filters and skips is part of what the rows check. An
// empty list gives "[]".
std::string list_text(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i > 0 ? ", " : "") + testrun::quoted(items[i]);
  }
  return text + "]";
}

// The warn time comes first, as in the settings: "10,20" shows as 10/20.
std::string thresholds_text(const testrun::TimeThresholds& pair) {
  return std::to_string(pair.warn.count()) + "/" + std::to_string(pair.critical.count());
}

// Every field of the options, so that a row shows any field it did not expect to change.
std::string options_text(const RunOptions& options) {
  // A field added to RunOptions has to be added here as well. check_options renders both sides
  // with this function, so a field left out would be missing from both and a wrong value in it
  // would go unnoticed. The enums are scoped and have no stream output of their own, so they show
  // as their numbers.
  std::ostringstream out;
  out << "list=" << options.list << " filters=" << list_text(options.filters)
      << " exact=" << options.exact << " skip=" << list_text(options.skip)
      << " ignored_mode=" << static_cast<int>(options.ignored_mode)
      << " exclude_should_panic=" << options.exclude_should_panic
      << " force_run_in_process=" << options.force_run_in_process << " bench=" << options.bench
      << " run_tests=" << options.run_tests << " logfile=" << testrun::debug_repr(options.logfile)
      << " no_capture=" << options.no_capture << " color=" << static_cast<int>(options.color)
      << " format=" << static_cast<int>(options.format) << " show_output=" << options.show_output
      << " test_threads=" << testrun::debug_repr(options.test_threads)
      << " shuffle=" << options.shuffle
      << " shuffle_seed=" << testrun::debug_repr(options.shuffle_seed) << " time_options=";
  // "None" keeps options without timing apart from a default TimeOptions, which is what
  // --report-time gives and which prints its thresholds.
  if (options.time_options) {
    out << "enforce:" << options.time_options->enforce
        << ",unit:" << thresholds_text(options.time_options->unit)
        << ",integration:" << thresholds_text(options.time_options->integration)
        << ",doc:" << thresholds_text(options.time_options->doc);
  } else {
    out << "None";
  }
  out << " fail_fast=" << options.fail_fast << " retries=" << options.retries
      << " case_time_limit=";
  // A time limit setting of 0 means no limit and has to show as "None", not as a limit of zero
  // length.
  if (options.case_time_limit) {
    out << options.case_time_limit->count() << "us";
  } else {
    out << "None";
  }
  return out.str();
}

// The outcome as one text: "error: ..." for a refusal, "failure: ..." for a bad setting,
// which the runner reports as its own failure, "help: <usage line>", or the options.
std::string outcome_text(const std::vector<std::string>& arguments, const Settings& settings) {
  // The arguments must already start with the program's name; check_texts and check_options see to
  // that through command_line.
  const testrun::ParseOutcome outcome = testrun::parse_run_options(arguments, lookup(settings));
  // The variant holds one alternative at a time, so the two tests could stand in either order. An
  // alternative added later without a branch here would make the std::get at the end throw
  // std::bad_variant_access.
  if (const auto* error = std::get_if<testrun::OptionsError>(&outcome)) {
    const bool bad_setting = error->kind == testrun::OptionsError::Kind::bad_setting;
    return (bad_setting ? "failure: " : "error: ") + error->message;
  }
  if (const auto* help = std::get_if<testrun::HelpRequested>(&outcome)) {
    // The first line is enough here, since the golden case compares the whole help text. If there
    // were no line break, find would give npos and substr would keep the whole text.
    return "help: " + help->text.substr(0, help->text.find('\n'));
  }
  return options_text(std::get<RunOptions>(outcome));
}

// A row whose expected outcome is a text (an error, help, or an internal failure).
struct TextCase {
  // Shown beside a failed comparison. All rows are compared by the same statement, so the label is
  // what tells them apart.
  std::string label;
  // Without the program's name, which check_texts adds.
  std::vector<std::string> arguments;
  // The whole environment the parser sees. A variable missing here reads as unset, whatever the
  // real environment holds.
  Settings settings;
  // Includes the prefix from outcome_text, so a row also tells a refused argument ("error: ") from
  // a bad setting ("failure: ").
  std::string expected;
};

void check_texts(const std::vector<TextCase>& cases) {
  for (const TextCase& row : cases) {
    TESTRUN_INFO("row: ", row.label);
    TESTRUN_EXPECT_EQ(outcome_text(command_line(row.arguments), row.settings), row.expected);
  }
}

// A row whose expected outcome is the default options changed by `expect`.
struct OptionsCase {
  std::string label;
  std::vector<std::string> arguments;
  Settings settings;
  // Gets default options and sets what the row should change. An empty body says that the
  // arguments and settings leave the defaults alone. It has to hold a function, because calling an
  // empty std::function throws.
  std::function<void(RunOptions&)> expect;
};

void check_options(const std::vector<OptionsCase>& cases) {
  for (const OptionsCase& row : cases) {
    // Made anew for each row, so the changes of one row do not reach the next.
    RunOptions expected;
    row.expect(expected);
    TESTRUN_INFO("row: ", row.label);
    // Both sides are texts, so a command line that is refused by mistake fails with its refusal as
    // the actual value instead of breaking off on the wrong alternative.
    TESTRUN_EXPECT_EQ(outcome_text(command_line(row.arguments), row.settings),
                      options_text(expected));
  }
}

// `kind` is the noun the message uses: "flag" for an option without a value, "option" for one that
// takes a value, "format" for a value of --format. development_only("json", "format") starts with:
// error: The "json" format is only accepted.
std::string development_only(std::string_view what, std::string_view kind) {
  return "error: The \"" + std::string(what) + "\" " + std::string(kind) +
         " is only accepted on development builds of the runner, with -Z unstable-options";
}

// The answer to -Z itself when TESTRUN_UNSTABLE is not set. It is a different text from
// development_only, which the unstable flags give when -Z is absent.
const std::string Z_REFUSED =
    "error: the option `Z` is only accepted on development builds of the runner; set the "
    "TESTRUN_UNSTABLE environment variable to enable it";

// The first line of the help, as outcome_text cuts it. The name in it has to match the one
// command_line puts in front.
const std::string HELP = "help: Usage: prog [OPTIONS] [FILTERS...]";

// Wraps the reason why a text is not a number. A thread count of 0 does parse and gets a message
// of its own, so it does not come through here.
std::string threads_reason(std::string_view reason) {
  return "error: argument for --test-threads must be a number > 0 (error: " + std::string(reason) +
         ")";
}

// The same wrapping for the seed, but without "> 0", as a seed may be 0.
std::string seed_reason(std::string_view reason) {
  return "error: argument for --shuffle-seed must be a number (error: " + std::string(reason) + ")";
}

// The reason for "--test-threads=", where a value is given but is empty. With no value at all the
// parser reports a missing argument instead.
constexpr std::string_view EMPTY = "cannot parse integer from empty string";
// Covers a minus sign, a second plus, a sign without digits, spaces and letters: "-3", "++4", "+",
// " 4" and "4x" all end here.
constexpr std::string_view INVALID = "invalid digit found in string";
// The reason from 18446744073709551616 (2 to the 64th) upwards, one above the largest value that
// is accepted.
constexpr std::string_view TOO_LARGE = "number too large to fit in target type";

std::string read_file(const std::string& path) {
  // Binary mode keeps the line ends as they are in the file, so that the comparison with the
  // golden text is byte for byte.
  std::ifstream file(path, std::ios::binary);
  // Reading from a file that did not open would give an empty text, and the failure would then
  // look like a wrong help text instead of a wrong path.
  TESTRUN_ASSERT_AS(file.good(), "the golden help file can be opened");
  // The default-constructed iterator marks the end of the stream, so the pair spans the whole
  // file.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

// Settings are read at different points. Retries and time limit are judged without any option, the
// seed needs -Z unstable-options, and the thresholds also need --report-time or --ensure-time.
// Thresholds come before the seed setting, and a bad seed setting comes before the clash of the
// two ignored modes.
TESTRUN_CASE(bad_settings_stop_the_runner) {
  // The time flag is what makes the parser read the three threshold settings; without it a bad
  // threshold passes unnoticed.
  const std::vector<std::string> report_time{"-Z", "unstable-options", "--report-time"};
  // Enough for the seed setting to be read, which happens only under unstable options.
  const std::vector<std::string> unstable{"-Z", "unstable-options"};
  // Retries end at 4294967295, the largest 32-bit count, so 4294967296 is refused, and a number
  // beyond 64 bits gets the same message. A threshold pair is split at its first comma: "5,6,7"
  // gives "5" and "6,7", and the second part is refused as a whole. "20,10" has two good numbers
  // but warns after the critical time. A time limit takes digits with at most one point, so "1e3",
  // "." and "1.2.3" are refused.
  check_texts({
      {"seed setting not a number", unstable, with_unstable({{"TESTRUN_SHUFFLE_SEED", "abc"}}),
       "failure: TESTRUN_SHUFFLE_SEED is `abc`, should be a number."},
      {"retries setting negative",
       {},
       {{"TESTRUN_RETRIES", "-1"}},
       "failure: TESTRUN_RETRIES is `-1`, should be a number of retries from 0 to 4294967295."},
      {"retries setting above the largest count",
       {},
       {{"TESTRUN_RETRIES", "4294967296"}},
       "failure: TESTRUN_RETRIES is `4294967296`, should be a number of retries from 0 to "
       "4294967295."},
      {"retries setting beyond 64 bits",
       {},
       {{"TESTRUN_RETRIES", "99999999999999999999"}},
       "failure: TESTRUN_RETRIES is `99999999999999999999`, should be a number of retries from 0 "
       "to 4294967295."},
      {"retries setting not a number",
       {},
       {{"TESTRUN_RETRIES", "abc"}},
       "failure: TESTRUN_RETRIES is `abc`, should be a number of retries from 0 to 4294967295."},
      {"retries setting with a space",
       {},
       {{"TESTRUN_RETRIES", " 2"}},
       "failure: TESTRUN_RETRIES is ` 2`, should be a number of retries from 0 to 4294967295."},
      {"retries setting empty",
       {},
       {{"TESTRUN_RETRIES", ""}},
       "failure: TESTRUN_RETRIES is ``, should be a number of retries from 0 to 4294967295."},
      {"retries setting with a line break shows it escaped",
       {},
       {{"TESTRUN_RETRIES", "2\nerror: x"}},
       "failure: TESTRUN_RETRIES is `2\\nerror: x`, should be a number of retries from 0 to "
       "4294967295."},
      {"seed setting empty", unstable, with_unstable({{"TESTRUN_SHUFFLE_SEED", ""}}),
       "failure: TESTRUN_SHUFFLE_SEED is ``, should be a number."},
      {"seed setting too large", unstable,
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "18446744073709551616"}}),
       "failure: TESTRUN_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
      {"threshold without comma", report_time, with_unstable({{"TESTRUN_TIME_UNIT", "100"}}),
       "failure: Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers separated by "
       "comma, but got 100"},
      {"warn part not a number", report_time, with_unstable({{"TESTRUN_TIME_INTEGRATION", "a,5"}}),
       "failure: Duration value in variable TESTRUN_TIME_INTEGRATION is expected to be a number, "
       "but got a"},
      {"critical part not a number", report_time, with_unstable({{"TESTRUN_TIME_DOC", "5,x"}}),
       "failure: Duration value in variable TESTRUN_TIME_DOC is expected to be a number, but got "
       "x"},
      {"split at the first comma only", report_time,
       with_unstable({{"TESTRUN_TIME_UNIT", "5,6,7"}}),
       "failure: Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, but "
       "got 6,7"},
      {"empty warn part", report_time, with_unstable({{"TESTRUN_TIME_UNIT", ",5"}}),
       "failure: Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, but "
       "got "},
      {"negative part", report_time, with_unstable({{"TESTRUN_TIME_UNIT", "-1,5"}}),
       "failure: Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, but "
       "got -1"},
      {"warn above critical", report_time, with_unstable({{"TESTRUN_TIME_DOC", "20,10"}}),
       "failure: Test execution warn time should be less or equal to the critical time"},
      {"thresholds judged under --ensure-time too",
       {"-Z", "unstable-options", "--ensure-time"},
       with_unstable({{"TESTRUN_TIME_UNIT", "1"}}),
       "failure: Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers separated by "
       "comma, but got 1"},
      {"thresholds are read before the seed setting", report_time,
       with_unstable({{"TESTRUN_TIME_UNIT", "x"}, {"TESTRUN_SHUFFLE_SEED", "y"}}),
       "failure: Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers separated by "
       "comma, but got x"},
      {"time limit not a number",
       {},
       {{"TESTRUN_TIMEOUT", "abc"}},
       "failure: TESTRUN_TIMEOUT is `abc`, should be a number of seconds."},
      {"time limit negative",
       {},
       {{"TESTRUN_TIMEOUT", "-1"}},
       "failure: TESTRUN_TIMEOUT is `-1`, should be a number of seconds."},
      {"time limit with an exponent",
       {},
       {{"TESTRUN_TIMEOUT", "1e3"}},
       "failure: TESTRUN_TIMEOUT is `1e3`, should be a number of seconds."},
      {"time limit a lone point",
       {},
       {{"TESTRUN_TIMEOUT", "."}},
       "failure: TESTRUN_TIMEOUT is `.`, should be a number of seconds."},
      {"time limit with a space",
       {},
       {{"TESTRUN_TIMEOUT", " 2"}},
       "failure: TESTRUN_TIMEOUT is ` 2`, should be a number of seconds."},
      {"time limit with two points",
       {},
       {{"TESTRUN_TIMEOUT", "1.2.3"}},
       "failure: TESTRUN_TIMEOUT is `1.2.3`, should be a number of seconds."},
      {"time limit of more than a century",
       {},
       {{"TESTRUN_TIMEOUT", "99999999999999999999"}},
       "failure: TESTRUN_TIMEOUT is `99999999999999999999`, should be a number of seconds."},
      {"time limit with a forged line",
       {},
       {{"TESTRUN_TIMEOUT", "1\nerror: forged"}},
       "failure: TESTRUN_TIMEOUT is `1\\nerror: forged`, should be a number of seconds."},
      {"bad seed setting beats both ignored modes",
       {"-Z", "unstable-options", "--ignored", "--include-ignored"},
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "y"}}),
       "failure: TESTRUN_SHUFFLE_SEED is `y`, should be a number."},
  });
}

// An argument that is neither an option nor an option's value becomes a filter. The order of
// filters and skips on the command line is kept, and an empty text counts as a filter or a skip
// like any other.
TESTRUN_CASE(builds_run_options_from_the_command_line) {
  // An option that needs a value takes the next argument even if it looks like an option: "--skip
  // --list" skips "--list" and lists nothing. With a joined value the split is at the first "=",
  // so "--logfile=a=b" names the file "a=b". Leading zeros do not mean octal: "007" is 7 threads.
  // --quiet stands for the terse format, but an explicit --format outranks it even when --quiet
  // comes later.
  check_options({
      {"no options", {}, {}, [](RunOptions&) {}},
      {"free arguments are filters, in order, between options",
       {"b", "--list", "a"},
       {},
       [](RunOptions& o) {
         // --list stands between two filters and ends neither the options nor the filters.
         o.list = true;
         // The order typed, not sorted: "b" came first.
         o.filters = {"b", "a"};
       }},
      {"after -- everything is a filter",
       {"--", "-x", "--list", "--"},
       {},
       [](RunOptions& o) {
         // The first "--" ends the options and is itself dropped; the second is then an ordinary
         // filter.
         o.filters = {"-x", "--list", "--"};
       }},
      {"a lone dash and the empty argument are filters",
       {"-", ""},
       {},
       [](RunOptions& o) {
         // A dash with no letter after it names no option, so it is kept as a filter instead of
         // being refused.
         o.filters = {"-", ""};
       }},
      {"skip repeats in order, with = or a following argument",
       {"--skip", "a", "--skip=b", "--skip="},
       {},
       [](RunOptions& o) {
         // "--skip=" gives an empty value, which is recorded. That is not the same as a missing
         // value, which would be refused.
         o.skip = {"a", "b", ""};
       }},
      {"a value is the next argument whatever it looks like",
       {"--skip", "--list"},
       {},
       [](RunOptions& o) { o.skip = {"--list"}; }},
      {"a value keeps everything after the first =",
       {"--logfile=a=b"},
       {},
       [](RunOptions& o) { o.logfile = "a=b"; }},
      {"exact",
       {"--exact", "x"},
       {},
       [](RunOptions& o) {
         // --exact takes no value, so the "x" after it is a filter and not its argument.
         o.exact = true;
         o.filters = {"x"};
       }},
      {"include ignored",
       {"--include-ignored"},
       {},
       [](RunOptions& o) { o.ignored_mode = IgnoredMode::include; }},
      {"only ignored",
       {"--ignored"},
       {},
       [](RunOptions& o) { o.ignored_mode = IgnoredMode::only; }},
      {"bench alone runs no tests",
       {"--bench"},
       {},
       [](RunOptions& o) {
         o.bench = true;
         // Asking for benchmarks alone turns the tests off. The next row adds --test, and
         // run_tests then keeps its default of true.
         o.run_tests = false;
       }},
      {"bench with test", {"--test", "--bench"}, {}, [](RunOptions& o) { o.bench = true; }},
      {"test alone changes nothing", {"--test"}, {}, [](RunOptions&) {}},
      {"logfile", {"--logfile", "out.log"}, {}, [](RunOptions& o) { o.logfile = "out.log"; }},
      {"no-capture", {"--no-capture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {"nocapture acts as no-capture",
       {"--nocapture"},
       {},
       [](RunOptions& o) { o.no_capture = true; }},
      {"both spellings are separate options",
       {"--nocapture", "--no-capture"},
       {},
       [](RunOptions& o) { o.no_capture = true; }},
      {"test threads with =", {"--test-threads=3"}, {}, [](RunOptions& o) { o.test_threads = 3; }},
      {"test threads with leading zeros",
       {"--test-threads", "007"},
       {},
       [](RunOptions& o) { o.test_threads = 7; }},
      {"colour always",
       {"--color", "always"},
       {},
       [](RunOptions& o) { o.color = ColorChoice::always; }},
      {"colour never", {"--color=never"}, {}, [](RunOptions& o) { o.color = ColorChoice::never; }},
      {"colour auto", {"--color", "auto"}, {}, [](RunOptions&) {}},
      {"quiet gives terse", {"-q"}, {}, [](RunOptions& o) { o.format = OutputFormat::terse; }},
      {"explicit format wins over quiet",
       {"--format", "pretty", "--quiet"},
       {},
       [](RunOptions&) {}},
      {"format terse",
       {"--format=terse"},
       {},
       [](RunOptions& o) { o.format = OutputFormat::terse; }},
      {"show output", {"--show-output"}, {}, [](RunOptions& o) { o.show_output = true; }},
      {"short flags grouped",
       {"-q", "--exact"},
       {},
       [](RunOptions& o) {
         o.format = OutputFormat::terse;
         o.exact = true;
       }},
  });
}

// Settings supply values the command line did not give. The shuffle and seed settings count only
// with -Z unstable-options, so without it even the seed "abc" causes no refusal. --shuffle-seed
// keeps the seed setting from being judged at all, and thresholds wait for a time flag.
TESTRUN_CASE(environment_settings_fill_in_options) {
  // The on/off settings are off for exactly "0"; "00" and an empty value both turn them on. Time
  // limits are rounded up to a microsecond: "0.0000001" seconds is a tenth of one and becomes 1,
  // because rounding down would give 0, and 0 stands for no limit. "0.000" and an empty value mean
  // no limit. Empty is fine for this setting, while an empty TESTRUN_RETRIES is refused.
  check_options({
      {"no-capture setting on",
       {},
       {{"TESTRUN_NOCAPTURE", "1"}},
       [](RunOptions& o) { o.no_capture = true; }},
      {"no-capture setting 0 is off", {}, {{"TESTRUN_NOCAPTURE", "0"}}, [](RunOptions&) {}},
      {"no-capture setting empty is on",
       {},
       {{"TESTRUN_NOCAPTURE", ""}},
       [](RunOptions& o) { o.no_capture = true; }},
      {"no-capture setting 00 is on",
       {},
       {{"TESTRUN_NOCAPTURE", "00"}},
       [](RunOptions& o) { o.no_capture = true; }},
      {"shuffle setting ignored without unstable options",
       {},
       {{"TESTRUN_SHUFFLE", "1"}},
       [](RunOptions&) {}},
      {"shuffle setting with unstable options",
       {"-Z", "unstable-options"},
       with_unstable({{"TESTRUN_SHUFFLE", "yes"}}),
       [](RunOptions& o) { o.shuffle = true; }},
      {"shuffle setting 0 is off",
       {"-Z", "unstable-options"},
       with_unstable({{"TESTRUN_SHUFFLE", "0"}}),
       [](RunOptions&) {}},
      {"seed setting ignored without unstable options, even a bad one",
       {},
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "abc"}}),
       [](RunOptions&) {}},
      {"seed setting with unstable options",
       {"-Z", "unstable-options"},
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "+9"}}),
       [](RunOptions& o) { o.shuffle_seed = 9; }},
      {"seed option wins over a bad seed setting",
       {"-Z", "unstable-options", "--shuffle-seed", "3"},
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "abc"}}),
       [](RunOptions& o) { o.shuffle_seed = 3; }},
      {"thresholds not read without time options",
       {"-Z", "unstable-options"},
       with_unstable({{"TESTRUN_TIME_UNIT", "bad"}}),
       [](RunOptions&) {}},
      {"default thresholds",
       {"-Z", "unstable-options", "--report-time"},
       UNSTABLE,
       [](RunOptions& o) { o.time_options = testrun::TimeOptions{}; }},
      {"each threshold setting replaces its pair; equal values accepted",
       {"-Z", "unstable-options", "--report-time"},
       with_unstable({{"TESTRUN_TIME_UNIT", "10,20"},
                      {"TESTRUN_TIME_INTEGRATION", "+7,+7"},
                      {"TESTRUN_TIME_DOC", "0,18446744073709551615"}}),
       [](RunOptions& o) {
         // "10,20" gives a warn time of 10 ms and a critical time of 20 ms. "+7,+7" shows that a
         // plus is accepted and that the two may be equal. 18446744073709551615 does not fit in
         // std::chrono::milliseconds and is held at its maximum; a wrapped value would turn
         // negative and fall below the warn time. --report-time measures without enforcing, hence
         // enforce is false.
         o.time_options = testrun::TimeOptions{
             .enforce = false,
             .unit = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)},
             .integration = {std::chrono::milliseconds(7), std::chrono::milliseconds(7)},
             .doc = {std::chrono::milliseconds(0), std::chrono::milliseconds::max()}};
       }},
      {"time limit in whole seconds",
       {},
       {{"TESTRUN_TIMEOUT", "2"}},
       [](RunOptions& o) { o.case_time_limit = std::chrono::seconds(2); }},
      {"time limit with a fraction",
       {},
       {{"TESTRUN_TIMEOUT", "0.25"}},
       [](RunOptions& o) { o.case_time_limit = std::chrono::milliseconds(250); }},
      {"time limit with only a fraction or only a point",
       {},
       {{"TESTRUN_TIMEOUT", ".5"}},
       [](RunOptions& o) { o.case_time_limit = std::chrono::milliseconds(500); }},
      {"time limit ending in a point",
       {},
       {{"TESTRUN_TIMEOUT", "3."}},
       [](RunOptions& o) { o.case_time_limit = std::chrono::seconds(3); }},
      {"time limit finer than a microsecond rounds up, never to none",
       {},
       {{"TESTRUN_TIMEOUT", "0.0000001"}},
       [](RunOptions& o) { o.case_time_limit = std::chrono::microseconds(1); }},
      {"time limit of 0 is none", {}, {{"TESTRUN_TIMEOUT", "0.000"}}, [](RunOptions&) {}},
      {"time limit empty is none", {}, {{"TESTRUN_TIMEOUT", ""}}, [](RunOptions&) {}},
      {"retries setting", {}, {{"TESTRUN_RETRIES", "3"}}, [](RunOptions& o) { o.retries = 3; }},
      {"retries setting 0 is no retries", {}, {{"TESTRUN_RETRIES", "0"}}, [](RunOptions&) {}},
      {"retries setting with plus and the largest count",
       {},
       {{"TESTRUN_RETRIES", "+4294967295"}},
       [](RunOptions& o) { o.retries = 4294967295U; }},
      {"retries setting read without unstable options, also for a listing",
       {"--list"},
       {{"TESTRUN_RETRIES", "1"}},
       [](RunOptions& o) {
         o.list = true;
         // The setting takes effect without -Z, and --list does not keep it from being read.
         o.retries = 1;
       }},
      {"the thread-count setting is not read while parsing",
       {},
       {{"TESTRUN_THREADS", "0"}},
       [](RunOptions&) {}},
  });
}

TESTRUN_CASE(help_layout_of_single_rows) {
  using testrun::OptionRow;
  // Descriptions start after 24 characters. Continuation lines, and descriptions that follow an
  // overlong name, are indented by as much.
  const std::string pad(24, ' ');
  // At 60 characters it is wider than the 54 a description line holds, so no line can take it
  // whole.
  const std::string long_word(60, 'w');
  // The rows only view their descriptions, so the texts live here.
  const std::string around_long_word = "x " + long_word + " y";
  // Built to hit the limit exactly: 50 + 1 + 3 = 54 characters fill the first line and 52 + 1 + 1
  // = 54 the second. The "g" that is left needs a third line. A limit one smaller or larger would
  // move a word.
  const std::string full_rows = std::string(50, 'a') + " bcd " + std::string(52, 'e') + " f g";
  // 26 + 1 + 1 + 26 = 54 characters, but 55 bytes, since the accented letter takes two. The text
  // stays on one line only if characters are counted.
  const std::string two_byte_character =
      std::string(26, 'a') + " " + "\xc3\xa9" + std::string(26, 'b');
  // The name part is counted with a space after it. Twelve letters give 8 + 2 + 12 + 1 = 23
  // characters, and one more space reaches the column; thirteen letters give 24, and the
  // description moves to the next line. Line breaks inside a description are kept, blank lines are
  // dropped, and a run of spaces shrinks to one. An overlong word gets a line to itself and is not
  // cut.
  const struct {
    std::string label;
    OptionRow row;
    std::string expected;
  } cases[] = {
      {"names shorter than the column are padded",
       OptionRow{.long_name = "ab", .description = "text"}, "        --ab            text"},
      {"names of 23 characters are padded by one space",
       OptionRow{.long_name = "abcdefghijkl", .description = "text"},
       "        --abcdefghijkl  text"},
      {"names of exactly 24 characters break the line",
       OptionRow{.long_name = "abcdefghijklm", .description = "text"},
       "        --abcdefghijklm \n" + pad + "text"},
      {"short and long names", OptionRow{.short_name = "k", .long_name = "kk", .description = "d"},
       "    -k, --kk            d"},
      {"short name with a value hint",
       OptionRow{.short_name = "k", .value_hint = "V", .takes_value = true, .description = "d"},
       "    -k V                d"},
      {"a word longer than the width stands alone",
       OptionRow{.long_name = "a", .description = around_long_word},
       "        --a             x\n" + pad + long_word + "\n" + pad + "y"},
      {"rows fill up to 54 characters", OptionRow{.long_name = "a", .description = full_rows},
       "        --a             " + std::string(50, 'a') + " bcd\n" + pad + std::string(52, 'e') +
           " f\n" + pad + "g"},
      {"lines keep their breaks; blank lines and indentation vanish",
       OptionRow{.long_name = "a", .description = "  one\n\n      two   three  \n"},
       "        --a             one\n" + pad + "two three"},
      {"characters are counted, not bytes",
       OptionRow{.long_name = "a", .description = two_byte_character},
       "        --a             " + std::string(26, 'a') + " \xc3\xa9" + std::string(26, 'b')},
  };
  for (const auto& row : cases) {
    TESTRUN_INFO("row: ", row.label);
    TESTRUN_EXPECT_EQ(testrun::help_row(row.row), row.expected);
  }
}

// Compares the whole help text once with the file, then reuses the part after the usage line to
// check other program names, so that one golden file serves all three comparisons.
TESTRUN_CASE(help_matches_the_golden_text) {
  // The golden text is also what the end-to-end run of --help prints, started with the first
  // argument "command_line_probe".
  const std::string golden = read_file(COMMAND_LINE_GOLDEN_DIR "/help.txt");
  // Its length is what cuts the golden text below, so it has to equal the start of the file's
  // first line.
  const std::string usage = "Usage: command_line_probe [OPTIONS] [FILTERS...]";
  // Compared first, since the checks below build their expected texts from the same golden text.
  TESTRUN_ASSERT_EQ(testrun::help_text("command_line_probe"), golden);

  // Starts with the line break after the usage line. If the file were shorter than the usage line,
  // substr would throw std::out_of_range.
  const std::string after_usage = golden.substr(usage.size());
  // Without a program name the usage line shows "..." in its place, and the rest of the text stays
  // the same.
  TESTRUN_ASSERT_EQ(testrun::help_text(std::nullopt),
                    "Usage: ... [OPTIONS] [FILTERS...]" + after_usage);

  // Goes through the parser this time, to show that the name comes from the first argument and is
  // printed unchanged, with its path and its space. The outcome needs a name of its own because
  // `help` points into it.
  const testrun::ParseOutcome outcome =
      testrun::parse_run_options(std::vector<std::string>{"./some prog", "--help"}, lookup({}));
  const auto* help = std::get_if<testrun::HelpRequested>(&outcome);
  // Any other outcome leaves the pointer null, and the text is read through it next.
  TESTRUN_ASSERT_AS(help != nullptr, "--help asks for the help");
  TESTRUN_ASSERT_EQ(help->text, "Usage: ./some prog [OPTIONS] [FILTERS...]" + after_usage);
}

// Help is answered once the arguments have been split into options, and before their values, the
// unstable gate or the settings are judged. What the parser cannot split is therefore still
// refused, wherever the help flag stands.
TESTRUN_CASE(help_wins_only_over_option_processing) {
  // "--color x -h" gives help because "x" is a well-formed value that nobody has judged yet, while
  // "-h --frobnicate" is refused because the name is unknown. "-h --help" counts as one option
  // given twice, and repetition is found before help is answered. A bad seed setting does not
  // matter either, as it would be read later.
  check_texts({
      {"short", {"-h"}, {}, HELP},
      {"long", {"--help"}, {}, HELP},
      {"grouped", {"-qh"}, {}, HELP},
      {"after a bad colour", {"--color", "x", "-h"}, {}, HELP},
      {"before a bad colour", {"-h", "--color", "x"}, {}, HELP},
      {"with a refused -Z", {"-h", "-Z", "unstable-options"}, {}, HELP},
      {"with a refused format", {"--format", "json", "--help"}, {}, HELP},
      {"with a thread count of 0", {"--test-threads", "0", "-h"}, {}, HELP},
      {"with both ignored modes", {"--ignored", "--include-ignored", "-h"}, {}, HELP},
      {"with a bad seed setting",
       {"-h", "-Z", "unstable-options"},
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "x"}}),
       HELP},
      {"unknown option after it",
       {"-h", "--frobnicate"},
       {},
       "error: Unrecognized option: 'frobnicate'"},
      {"unknown option before it",
       {"--frobnicate", "-h"},
       {},
       "error: Unrecognized option: 'frobnicate'"},
      {"unknown option in its group", {"-hx"}, {}, "error: Unrecognized option: 'x'"},
      {"flag with a value",
       {"-h", "--list=1"},
       {},
       "error: Option 'list' does not take an argument"},
      {"help twice", {"-h", "--help"}, {}, "error: Option 'help' given more than once"},
  });
  // Two places where "-h" is plain text: after "--", where no options are read any more, and
  // straight after an option that takes a value.
  check_options({
      {"after -- it is a filter", {"--", "-h"}, {}, [](RunOptions& o) { o.filters = {"-h"}; }},
      {"as a value it is a value", {"--skip", "-h"}, {}, [](RunOptions& o) { o.skip = {"-h"}; }},
  });
}

// The thread count and the seed share the three reasons and the same number syntax: decimal digits
// after at most one plus. They differ over 0, which the thread count refuses.
TESTRUN_CASE(numbers_are_refused_with_their_reason) {
  // "+0" parses to 0 and so gets the message for zero, not the one for a bad digit. The seed rows
  // carry -Z and the switch because --shuffle-seed would otherwise be refused as development-only
  // before its number was looked at.
  check_texts({
      {"threads empty", {"--test-threads="}, {}, threads_reason(EMPTY)},
      {"threads negative", {"--test-threads", "-3"}, {}, threads_reason(INVALID)},
      {"threads lone plus", {"--test-threads", "+"}, {}, threads_reason(INVALID)},
      {"threads lone minus", {"--test-threads", "-"}, {}, threads_reason(INVALID)},
      {"threads plus twice", {"--test-threads", "++4"}, {}, threads_reason(INVALID)},
      {"threads trailing letter", {"--test-threads", "4x"}, {}, threads_reason(INVALID)},
      {"threads leading space", {"--test-threads", " 4"}, {}, threads_reason(INVALID)},
      {"threads too large",
       {"--test-threads", "18446744073709551616"},
       {},
       threads_reason(TOO_LARGE)},
      {"threads far too large",
       {"--test-threads", "99999999999999999999999"},
       {},
       threads_reason(TOO_LARGE)},
      {"threads zero",
       {"--test-threads", "0"},
       {},
       "error: argument for --test-threads must not be 0"},
      {"threads plus zero",
       {"--test-threads", "+0"},
       {},
       "error: argument for --test-threads must not be 0"},
      {"seed empty", {"-Z", "unstable-options", "--shuffle-seed="}, UNSTABLE, seed_reason(EMPTY)},
      {"seed negative",
       {"-Z", "unstable-options", "--shuffle-seed", "-1"},
       UNSTABLE,
       seed_reason(INVALID)},
      {"seed too large",
       {"-Z", "unstable-options", "--shuffle-seed", "18446744073709551616"},
       UNSTABLE,
       seed_reason(TOO_LARGE)},
  });
  // The accepted side of the same limits: 18446744073709551615 is the largest 64-bit value, and
  // one more is refused above. "+0042" is 42, read as decimal despite its zeros.
  check_options({
      {"threads with plus",
       {"--test-threads", "+4"},
       {},
       [](RunOptions& o) { o.test_threads = 4; }},
      {"largest thread count",
       {"--test-threads", "18446744073709551615"},
       {},
       [](RunOptions& o) { o.test_threads = 18446744073709551615u; }},
      {"largest seed",
       {"-Z", "unstable-options", "--shuffle-seed", "18446744073709551615"},
       UNSTABLE,
       [](RunOptions& o) { o.shuffle_seed = 18446744073709551615u; }},
      {"seed with plus and zeros",
       {"-Z", "unstable-options", "--shuffle-seed=+0042"},
       UNSTABLE,
       [](RunOptions& o) { o.shuffle_seed = 42; }},
  });
}

// Options are judged in a fixed order that does not depend on where they stand: -Z, the unstable
// flags, the seed's number, the two ignored modes, the thread count, the colour and last the
// format. Moving a check in the parser changes which message a command line with several mistakes
// gets.
TESTRUN_CASE(refusals_follow_the_processing_order) {
  // Most ordering rows break two rules at once and expect the one judged earlier: "--color x
  // --test-threads 0" complains about the threads although the colour comes first. The gate needs
  // both halves, TESTRUN_UNSTABLE and -Z unstable-options; --format=junit with the variable alone
  // is still refused. "JSON" is an unknown format even with both, because values are matched by
  // case, so it gets the list of formats instead of the development-only text.
  check_texts({
      {"-Z needs the switch", {"-Z", "unstable-options"}, {}, Z_REFUSED},
      {"-Z is refused before everything else",
       {"--ignored", "--include-ignored", "--fail-fast", "-Zunstable-options"},
       {},
       Z_REFUSED},
      {"-Z with the switch but another value",
       {"-Z", "unstable"},
       UNSTABLE,
       "error: Unrecognized option to `Z`"},
      {"-Z value is case-sensitive",
       {"-ZUnstable-options"},
       UNSTABLE,
       "error: Unrecognized option to `Z`"},
      {"force-run-in-process",
       {"--force-run-in-process"},
       {},
       development_only("force-run-in-process", "flag")},
      {"exclude-should-panic",
       {"--exclude-should-panic"},
       {},
       development_only("exclude-should-panic", "flag")},
      {"fail-fast", {"--fail-fast"}, {}, development_only("fail-fast", "flag")},
      {"report-time", {"--report-time"}, {}, development_only("report-time", "flag")},
      {"ensure-time", {"--ensure-time"}, {}, development_only("ensure-time", "flag")},
      {"shuffle", {"--shuffle"}, {}, development_only("shuffle", "flag")},
      {"shuffle-seed is an option",
       {"--shuffle-seed", "1"},
       {},
       development_only("shuffle-seed", "option")},
      {"the switch alone enables nothing",
       {"--shuffle"},
       UNSTABLE,
       development_only("shuffle", "flag")},
      {"force-run-in-process before exclude-should-panic",
       {"--exclude-should-panic", "--force-run-in-process"},
       {},
       development_only("force-run-in-process", "flag")},
      {"fail-fast before shuffle-seed",
       {"--shuffle-seed", "x", "--fail-fast"},
       {},
       development_only("fail-fast", "flag")},
      {"report-time before ensure-time",
       {"--ensure-time", "--report-time"},
       {},
       development_only("report-time", "flag")},
      {"unstable flags before a bad seed",
       {"--shuffle-seed", "abc"},
       {},
       development_only("shuffle-seed", "option")},
      {"unstable flags before both ignored modes",
       {"--ignored", "--include-ignored", "--shuffle"},
       {},
       development_only("shuffle", "flag")},
      {"bad seed before both ignored modes",
       {"-Z", "unstable-options", "--ignored", "--include-ignored", "--shuffle-seed", "x"},
       UNSTABLE,
       seed_reason(INVALID)},
      {"both ignored modes",
       {"--ignored", "--include-ignored"},
       {},
       "error: the options --include-ignored and --ignored are mutually exclusive"},
      {"both ignored modes before the thread count",
       {"--test-threads", "0", "--include-ignored", "--ignored"},
       {},
       "error: the options --include-ignored and --ignored are mutually exclusive"},
      {"thread count before colour",
       {"--color", "x", "--test-threads", "0"},
       {},
       "error: argument for --test-threads must not be 0"},
      {"colour is case-sensitive",
       {"--color", "Always"},
       {},
       "error: argument for --color must be auto, always, or never (was Always)"},
      {"empty colour",
       {"--color="},
       {},
       "error: argument for --color must be auto, always, or never (was )"},
      {"colour before format",
       {"--format", "xml", "--color", "x"},
       {},
       "error: argument for --color must be auto, always, or never (was x)"},
      {"colour before a development-only format",
       {"--format", "json", "--color", "x"},
       {},
       "error: argument for --color must be auto, always, or never (was x)"},
      {"json format", {"--format", "json"}, {}, development_only("json", "format")},
      {"junit format", {"--format=junit"}, UNSTABLE, development_only("junit", "format")},
      {"unknown format",
       {"--format", "xml"},
       {},
       "error: argument for --format must be pretty, terse, json or junit (was xml)"},
      {"format is case-sensitive",
       {"--format", "JSON", "-Z", "unstable-options"},
       UNSTABLE,
       "error: argument for --format must be pretty, terse, json or junit (was JSON)"},
  });
}

// Refusals come in stages. The arguments are read from left to right and the first bad one is
// reported; after that repeated options are looked for, and the values are judged last. A command
// line that repeats -q and also has an unknown option is therefore refused for the unknown one.
TESTRUN_CASE(refuses_malformed_command_lines) {
  // Repetitions follow the option table: with --quiet twice and then --list twice, "list" is
  // named. A group such as "-list" is read letter by letter and fails at "l". Short names are
  // whole characters: the two bytes c3 a9 are reported together, while a2, which cannot start a
  // character, is reported alone. "--=unstable-options" has an empty name, which must not match an
  // option such as Z that has no long name. In "-qZ" the value is missing because nothing follows
  // the group.
  check_texts({
      {"unknown long option", {"--frobnicate"}, {}, "error: Unrecognized option: 'frobnicate'"},
      {"unknown long option with a value", {"--frob=1"}, {}, "error: Unrecognized option: 'frob'"},
      {"long names are case-sensitive", {"--Exact"}, {}, "error: Unrecognized option: 'Exact'"},
      {"no abbreviations", {"--exac"}, {}, "error: Unrecognized option: 'exac'"},
      {"a short name is not a long one", {"--h"}, {}, "error: Unrecognized option: 'h'"},
      {"a long name is not a short group", {"-list"}, {}, "error: Unrecognized option: 'l'"},
      {"an empty long name is no option's name",
       {"--=unstable-options"},
       UNSTABLE,
       "error: Unrecognized option: ''"},
      {"unknown short option", {"-x"}, {}, "error: Unrecognized option: 'x'"},
      {"unknown short option in a group", {"-qx"}, {}, "error: Unrecognized option: 'x'"},
      {"a short option is one whole character",
       {"-\xc3\xa9"},
       {},
       "error: Unrecognized option: '\xc3\xa9'"},
      {"a stray byte after a short name is a character of its own",
       {"-q\xa2"},
       {},
       "error: Unrecognized option: '\xa2'"},
      {"value missing at the end",
       {"--test-threads"},
       {},
       "error: Argument to option 'test-threads' missing"},
      {"short value missing at the end", {"-Z"}, {}, "error: Argument to option 'Z' missing"},
      {"short value missing at the end of a group",
       {"-qZ"},
       {},
       "error: Argument to option 'Z' missing"},
      {"flag with a value", {"--list=yes"}, {}, "error: Option 'list' does not take an argument"},
      {"flag with an empty value",
       {"--list="},
       {},
       "error: Option 'list' does not take an argument"},
      {"hidden flag with a value",
       {"--nocapture=1"},
       {},
       "error: Option 'nocapture' does not take an argument"},
      {"short and long spellings repeated",
       {"-q", "--quiet"},
       {},
       "error: Option 'quiet' given more than once"},
      {"short spelling repeated in a group",
       {"-qq"},
       {},
       "error: Option 'quiet' given more than once"},
      {"hidden flag repeated",
       {"--nocapture", "--nocapture"},
       {},
       "error: Option 'nocapture' given more than once"},
      {"value option repeated",
       {"--color", "never", "--color=always"},
       {},
       "error: Option 'color' given more than once"},
      {"short-only option repeated",
       {"-Za", "-Z", "b"},
       {},
       "error: Option 'Z' given more than once"},
      {"the first bad argument wins",
       {"--frobnicate", "--list=yes"},
       {},
       "error: Unrecognized option: 'frobnicate'"},
      {"the first bad argument wins, other order",
       {"--list=yes", "--frobnicate"},
       {},
       "error: Option 'list' does not take an argument"},
      {"bad arguments beat repetitions",
       {"-q", "-q", "--frobnicate"},
       {},
       "error: Unrecognized option: 'frobnicate'"},
      {"repetitions are reported in table order",
       {"--quiet", "--quiet", "--list", "--list"},
       {},
       "error: Option 'list' given more than once"},
      {"parse errors beat option processing",
       {"--color", "x", "--frobnicate"},
       {},
       "error: Unrecognized option: 'frobnicate'"},
  });
}

// A refusal is one line whatever the values hold: an argument or setting echoed in it shows in
// its escaped form, so that a line break in it cannot forge a line of its own.
TESTRUN_CASE(refusals_show_outside_values_escaped) {
  // The two threshold rows need the time flag, as the parser would not read those settings without
  // it.
  const std::vector<std::string> report_time{"-Z", "unstable-options", "--report-time"};
  check_texts({
      {"unknown long option with a line break",
       {"--list\nerror: forged line"},
       {},
       "error: Unrecognized option: 'list\\nerror: forged line'"},
      {"unknown short option that is a control character",
       {"-q\x1b"},
       {},
       "error: Unrecognized option: '\\u{1b}'"},
      {"colour with a line break",
       {"--color", "never\nerror: forged line"},
       {},
       "error: argument for --color must be auto, always, or never (was never\\nerror: forged "
       "line)"},
      {"colour with a quote and a backslash",
       {"--color", "a\"b\\"},
       {},
       "error: argument for --color must be auto, always, or never (was a\\\"b\\\\)"},
      {"format with a carriage return",
       {"--format", "json\r"},
       {},
       "error: argument for --format must be pretty, terse, json or junit (was json\\r)"},
      {"seed setting with a line break",
       {"-Z", "unstable-options"},
       with_unstable({{"TESTRUN_SHUFFLE_SEED", "1\nerror: forged line"}}),
       "failure: TESTRUN_SHUFFLE_SEED is `1\\nerror: forged line`, should be a number."},
      {"threshold without comma, with a line break", report_time,
       with_unstable({{"TESTRUN_TIME_UNIT", "100\nerror: forged line"}}),
       "failure: Duration variable TESTRUN_TIME_UNIT expected to have 2 numbers separated by "
       "comma, but got 100\\nerror: forged line"},
      {"threshold part with a terminal escape", report_time,
       with_unstable({{"TESTRUN_TIME_DOC", "5,\x1b[0m"}}),
       "failure: Duration value in variable TESTRUN_TIME_DOC is expected to be a number, but got "
       "\\u{1b}[0m"},
  });
}

// Each unstable option alone, now let through. The first two rows show that opening the gate
// changes no option by itself.
TESTRUN_CASE(unstable_options_with_the_switch) {
  // Puts the two gate arguments in front of a copy of the row's own: z({"--shuffle"}) gives -Z,
  // unstable-options, --shuffle. The settings still have to carry TESTRUN_UNSTABLE, or the row
  // would end in Z_REFUSED.
  const auto z = [](std::vector<std::string> rest) {
    rest.insert(rest.begin(), {"-Z", "unstable-options"});
    return rest;
  };
  // The variable only has to be present: an empty TESTRUN_UNSTABLE opens the gate. --ensure-time
  // turns enforcement on, and a --report-time after it does not turn it off again. As with the
  // stable formats, an explicit junit outranks -q.
  check_options({
      {"switch with an empty value", z({}), {{"TESTRUN_UNSTABLE", ""}}, [](RunOptions&) {}},
      {"joined spelling", {"-Zunstable-options"}, UNSTABLE, [](RunOptions&) {}},
      {"force-run-in-process", z({"--force-run-in-process"}), UNSTABLE,
       [](RunOptions& o) { o.force_run_in_process = true; }},
      {"exclude-should-panic", z({"--exclude-should-panic"}), UNSTABLE,
       [](RunOptions& o) { o.exclude_should_panic = true; }},
      {"fail-fast", z({"--fail-fast"}), UNSTABLE, [](RunOptions& o) { o.fail_fast = true; }},
      {"report-time", z({"--report-time"}), UNSTABLE,
       [](RunOptions& o) { o.time_options = testrun::TimeOptions{}; }},
      {"ensure-time enforces", z({"--ensure-time"}), UNSTABLE,
       [](RunOptions& o) { o.time_options = testrun::TimeOptions{.enforce = true}; }},
      {"both time flags", z({"--ensure-time", "--report-time"}), UNSTABLE,
       [](RunOptions& o) { o.time_options = testrun::TimeOptions{.enforce = true}; }},
      {"shuffle", z({"--shuffle"}), UNSTABLE, [](RunOptions& o) { o.shuffle = true; }},
      {"shuffle seed", z({"--shuffle-seed", "5"}), UNSTABLE,
       [](RunOptions& o) { o.shuffle_seed = 5; }},
      {"json format", z({"--format", "json"}), UNSTABLE,
       [](RunOptions& o) { o.format = OutputFormat::json; }},
      {"junit format over quiet", z({"-q", "--format=junit"}), UNSTABLE,
       [](RunOptions& o) { o.format = OutputFormat::junit; }},
  });
}
