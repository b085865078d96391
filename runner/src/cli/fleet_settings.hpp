// The settings through which an engine that runs the program on many machines (a build
// system's test runner, a CI matrix, a parallel test driver) talks to it: which shard of the
// cases to run, where to leave a JUnit document and the marker files, and a name filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view TOTAL_SHARDS_SETTING = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view SHARD_INDEX_SETTING = "TEST_SHARD_INDEX";
inline constexpr std::string_view SHARD_STATUS_FILE_SETTING = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view XML_OUTPUT_FILE_SETTING = "XML_OUTPUT_FILE";
inline constexpr std::string_view PREMATURE_EXIT_FILE_SETTING = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view TEST_FILTER_SETTING = "TESTBRIDGE_TEST_ONLY";

struct FleetSettings {
  std::optional<Shard> shard = {};
  // Only when there is a shard: an engine that sets it asks whether sharding is honoured.
  std::optional<std::string> shard_status_file = {};
  std::optional<std::string> xml_output_file = {};
  std::optional<std::string> premature_exit_file = {};
  std::optional<std::string> test_filter = {};
};

// The settings, or the refusal of a shard setting that is malformed, out of range or present
// without its partner. Paths are taken as they are, an empty one counting as unset; opening
// them is the run's job.
std::variant<FleetSettings, OptionsError> read_fleet_settings(const EnvironmentLookup& environment);

// The options with the settings applied below the command line: the test filter only when the
// command line names no filter; the shard and the XML file, which no option sets.
RunOptions with_fleet_settings(RunOptions options, const FleetSettings& settings);

}  // namespace testrun
