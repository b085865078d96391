/*
 * Reads the settings of an outside test engine and merges them into the options.
 * read_fleet_settings checks the shard pair first and returns its error at once, then gathers the
 * paths and the filter. with_fleet_settings runs afterwards, on options already read from the
 * command line, so that it can see whether they name a filter.
 */
#include "cli/fleet_settings.hpp"

#include <cstdint>
#include <utility>

#include "text/escaped_text.hpp"

namespace testrun {

namespace {

std::string quoted_setting(std::string_view name, const std::string& value) {
  return std::string(name) + " is `" + escaped_text(value) + "`";
}

// Both variables unset means no shard, which is a success. An empty value counts as set here,
// unlike in path_setting.
std::variant<std::optional<Shard>, OptionsError> read_shard(const EnvironmentLookup& environment) {
  const std::optional<std::string> total_text = environment(TOTAL_SHARDS_SETTING);
  const std::optional<std::string> index_text = environment(SHARD_INDEX_SETTING);
  if (!total_text.has_value() && !index_text.has_value()) {
    return std::optional<Shard>{};
  }
  if (!index_text.has_value()) {
    return OptionsError{quoted_setting(TOTAL_SHARDS_SETTING, *total_text) + ", but " +
                        std::string(SHARD_INDEX_SETTING) + " is not set"};
  }
  if (!total_text.has_value()) {
    return OptionsError{quoted_setting(SHARD_INDEX_SETTING, *index_text) + ", but " +
                        std::string(TOTAL_SHARDS_SETTING) + " is not set"};
  }
  // The total is checked before the index, whose range depends on it. The SIZE_MAX bound is what
  // the casts to size_t below rely on.
  const DecimalNumber total = parse_unsigned_decimal(*total_text, SIZE_MAX);
  if (!total.error.empty() || total.value == 0) {
    return OptionsError{quoted_setting(TOTAL_SHARDS_SETTING, *total_text) +
                        ", should be a positive integer"};
  }
  const DecimalNumber index = parse_unsigned_decimal(*index_text, SIZE_MAX);
  // Indexes count from 0: with a total of 4, 3 is the last one accepted and 4 is refused.
  if (!index.error.empty() || index.value >= total.value) {
    return OptionsError{quoted_setting(SHARD_INDEX_SETTING, *index_text) +
                        ", should be a number below " + std::string(TOTAL_SHARDS_SETTING) + " (" +
                        escaped_text(*total_text) + ")"};
  }
  return std::optional<Shard>{Shard{.index = static_cast<std::size_t>(index.value),
                                    .total = static_cast<std::size_t>(total.value)}};
}

// No file has an empty name: an empty value is a setting cleared by hand.
std::optional<std::string> path_setting(const EnvironmentLookup& environment,
                                        std::string_view name) {
  std::optional<std::string> value = environment(name);
  if (value.has_value() && value->empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::variant<FleetSettings, OptionsError> read_fleet_settings(
    const EnvironmentLookup& environment) {
  auto shard = read_shard(environment);
  if (auto* error = std::get_if<OptionsError>(&shard)) {
    return std::move(*error);
  }
  FleetSettings settings{
      .shard = std::get<std::optional<Shard>>(shard),
      .xml_output_file = path_setting(environment, XML_OUTPUT_FILE_SETTING),
      .premature_exit_file = path_setting(environment, PREMATURE_EXIT_FILE_SETTING),
      .test_filter = environment(TEST_FILTER_SETTING)};
  if (settings.shard.has_value()) {
    settings.shard_status_file = path_setting(environment, SHARD_STATUS_FILE_SETTING);
  }
  return settings;
}

// The shard and the XML file are overwritten even when the settings hold none. The two marker
// files are not copied into the options and stay in the settings.
RunOptions with_fleet_settings(RunOptions options, const FleetSettings& settings) {
  if (options.filters.empty() && settings.test_filter.has_value()) {
    options.filters.push_back(*settings.test_filter);
  }
  options.shard = settings.shard;
  options.xml_output_file = settings.xml_output_file;
  return options;
}

}  // namespace testrun
