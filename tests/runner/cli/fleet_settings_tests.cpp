// The settings of engines that run a program on many machines: read from the environment,
// refused with their values escaped, and applied below the command line.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/fleet_settings.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::FleetSettings;
using testrun::RunOptions;

// Checks how fleet settings are read, refused and merged into the run options. The first two cases
// pass a row's map through this lookup to read_fleet_settings and compare either the settings,
// flattened by settings_text, or the error's message. The last case skips the environment and
// gives with_fleet_settings a FleetSettings directly. The lookup copies the map and keeps an
// absent name (nullopt) apart from an empty value.
testrun::EnvironmentLookup lookup_in(const std::map<std::string, std::string>& settings) {
  return [settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// The quotes keep a value that is set but empty, shown as '', apart from one that is not set,
// shown as a bare dash.
std::string optional_text(const std::optional<std::string>& value) {
  return value.has_value() ? "'" + *value + "'" : "-";
}

std::string settings_text(const FleetSettings& settings) {
  // Index first, then total: TEST_SHARD_INDEX=2 with TEST_TOTAL_SHARDS=3 shows as 2/3. The index
  // counts from 0, so 0/4 is a valid shard.
  const std::string shard =
      settings.shard.has_value()
          ? std::to_string(settings.shard->index) + "/" + std::to_string(settings.shard->total)
          : "-";
  return "shard " + shard + ", status " + optional_text(settings.shard_status_file) + ", xml " +
         optional_text(settings.xml_output_file) + ", premature " +
         optional_text(settings.premature_exit_file) + ", filter " +
         optional_text(settings.test_filter);
}

}  // namespace

TESTRUN_CASE(settings_are_read_from_the_environment) {
  struct Row {
    std::string label;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // Empty means two things here: an empty path reads as unset and shows "-", while an empty filter
  // stays a filter and shows ''. The status file is tied to the shard, so without one its path is
  // left out even when it is set.
  const std::vector<Row> rows{
      {"nothing set", {}, "shard -, status -, xml -, premature -, filter -"},
      {"a shard with its status file",
       {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}, {"TEST_SHARD_STATUS_FILE", "s"}},
       "shard 2/3, status 's', xml -, premature -, filter -"},
      {"numbers as the other settings take them",
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "+0"}},
       "shard 0/4, status -, xml -, premature -, filter -"},
      {"a status file without a shard is not asked about",
       {{"TEST_SHARD_STATUS_FILE", "s"}},
       "shard -, status -, xml -, premature -, filter -"},
      {"files and filter without a shard",
       {{"XML_OUTPUT_FILE", "out/test.xml"},
        {"TEST_PREMATURE_EXIT_FILE", "gone"},
        {"TESTBRIDGE_TEST_ONLY", "missing"}},
       "shard -, status -, xml 'out/test.xml', premature 'gone', filter 'missing'"},
      {"empty paths count as unset",
       {{"TEST_TOTAL_SHARDS", "2"},
        {"TEST_SHARD_INDEX", "1"},
        {"TEST_SHARD_STATUS_FILE", ""},
        {"XML_OUTPUT_FILE", ""},
        {"TEST_PREMATURE_EXIT_FILE", ""}},
       "shard 1/2, status -, xml -, premature -, filter -"},
      {"an empty filter is a filter",
       {{"TESTBRIDGE_TEST_ONLY", ""}},
       "shard -, status -, xml -, premature -, filter ''"},
  };
  for (const Row& row : rows) {
    const auto read = testrun::read_fleet_settings(lookup_in(row.environment));
    const auto* settings = std::get_if<FleetSettings>(&read);
    // get_if gives null when the variant holds an error, so this check has to come before the
    // dereference below.
    TESTRUN_ASSERT_AS(settings != nullptr, "settings refused");
    check_row(row.label, settings_text(*settings), row.expected);
  }
}

// A refusal is one line whatever the values hold: a value from outside shows in its escaped
// form, so that a line break in it cannot forge a line of its own.
TESTRUN_CASE(shard_refusals_show_the_values_escaped) {
  struct Row {
    std::string label;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // Total and index belong together, and either one alone is refused. The refusal of an index
  // quotes the total as it was written, "+4", not the parsed 4. In the expected texts `\\n` is a
  // backslash followed by the letter n, so the message itself holds no line break.
  const std::vector<Row> rows{
      {"total not a number",
       {{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `three`, should be a positive integer"},
      {"total with a line break",
       {{"TEST_TOTAL_SHARDS", "4\nerror: forged line"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `4\\nerror: forged line`, should be a positive integer"},
      {"index with a line break",
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "1\r\nerror: forged line"}},
       "TEST_SHARD_INDEX is `1\\r\\nerror: forged line`, should be a number below "
       "TEST_TOTAL_SHARDS (+4)"},
      {"total alone, with a terminal escape",
       {{"TEST_TOTAL_SHARDS", "\x1b[2J4"}},
       "TEST_TOTAL_SHARDS is `\\u{1b}[2J4`, but TEST_SHARD_INDEX is not set"},
      {"index alone, with a tab, a quote and a backslash",
       {{"TEST_SHARD_INDEX", "0\t\"\\"}},
       "TEST_SHARD_INDEX is `0\\t\\\"\\\\`, but TEST_TOTAL_SHARDS is not set"},
      {"letters beyond ASCII stay as they are",
       {{"TEST_TOTAL_SHARDS", "vier\u00e9"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `vier\u00e9`, should be a positive integer"},
  };
  for (const Row& row : rows) {
    const auto read = testrun::read_fleet_settings(lookup_in(row.environment));
    const auto* error = std::get_if<testrun::OptionsError>(&read);
    // Accepted settings leave this pointer null, and the message is read through it next.
    TESTRUN_ASSERT_AS(error != nullptr, "settings accepted");
    check_row(row.label, error->message, row.expected);
  }
}

TESTRUN_CASE(engine_filter_stands_in_only_for_missing_command_line_filters) {
  struct Row {
    std::string label;
    std::vector<std::string> command_line;
    std::optional<std::string> engine;
    std::vector<std::string> expected;
  };
  // The two sources are not merged: with "fields" and "urls" on the command line the engine's
  // "missing" is dropped, not appended.
  const std::vector<Row> rows{
      {"engine filter alone", {}, "missing", {"missing"}},
      {"command line wins", {"fields", "urls"}, "missing", {"fields", "urls"}},
      {"neither", {}, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.filters = row.command_line;
    // Fields not named in the initializer keep their defaults, so the filter is the one setting a
    // row varies.
    const RunOptions applied =
        testrun::with_fleet_settings(options, FleetSettings{.test_filter = row.engine});
    check_row(row.label, applied.filters, row.expected);
  }
}
