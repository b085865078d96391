#include "cli/options.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "cli/command_line.hpp"
#include "cli/option_table.hpp"
#include "cli/parse_steps.hpp"
#include "cli/setting_names.hpp"

namespace testrun {

namespace {

constexpr std::string_view UNSTABLE_VALUE = "unstable-options";

// The steps in the order their refusals are checked: a command line with several faults is
// refused for the first, and so are settings, the command line's before the settings'.
constexpr ParseStep PARSE_STEPS[] = {
    refuse_unstable_options,
    read_flags,
    read_time_options,
    read_shuffle,
    read_selection,
    read_capture,
    read_test_threads,
    read_color,
    read_format,
    read_case_time_limit,
    read_retries,
    read_shard,
    // After the selection, whose filters it stands in for, and the shard, whose file it names.
    read_engine_files_and_filter,
    read_annotations,
    read_isolation,
    read_trace_file,
    read_status_line,
    read_empty_selection,
    read_skip_status,
    read_tag_selection,
};

// -Z: accepted only with its setting, and only with the one value.
Checked<bool> read_unstable_switch(const CommandLine& line, const EnvironmentLookup& environment) {
  // No -Z means false rather than an error. The setting is checked before the value, so an unknown
  // -Z value without the setting gets the message about the setting.
  const std::optional<std::string> z = value_of(line, Option::unstable_options);
  if (!z.has_value()) {
    return false;
  }
  if (!environment(UNSTABLE_SETTING)) {
    return OptionsError{
        "the option `Z` is only accepted on development builds of the runner; set the " +
        std::string(UNSTABLE_SETTING) + " environment variable to enable it"};
  }
  if (*z != UNSTABLE_VALUE) {
    return OptionsError{"Unrecognized option to `Z`"};
  }
  return true;
}

}  // namespace

ParseOutcome parse_run_options(std::span<const std::string> arguments,
                               const EnvironmentLookup& environment) {
  std::variant<CommandLine, OptionsError> read = read_command_line(arguments);
  if (OptionsError* error = std::get_if<OptionsError>(&read)) {
    return std::move(*error);
  }
  const CommandLine& line = std::get<CommandLine>(read);
  if (given(line, Option::help)) {
    return HelpRequested{help_text(
        arguments.empty() ? std::nullopt : std::optional<std::string_view>(arguments.front()))};
  }
  Checked<bool> unstable = read_unstable_switch(line, environment);
  if (auto* error = std::get_if<OptionsError>(&unstable)) {
    return std::move(*error);
  }
  const ParseInputs in{line, environment, std::get<bool>(unstable)};
  RunOptions options;
  for (const ParseStep step : PARSE_STEPS) {
    if (Refusal refusal = step(in, options)) {
      return std::move(*refusal);
    }
  }
  return options;
}

}  // namespace testrun
