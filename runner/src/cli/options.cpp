#include "cli/options.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "cli/command_line.hpp"
#include "cli/option_table.hpp"
#include "cli/parse_steps.hpp"
#include "cli/setting_names.hpp"
#include "text/escaped_text.hpp"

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
};

template <typename Value>
using Checked = std::variant<Value, OptionsError>;

// -Z: accepted only with its setting, and only with the one value.
Checked<bool> read_unstable_switch(const CommandLine& line, const EnvironmentLookup& environment) {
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

OptionsError bad_setting(std::string message, SourcePosition position) {
  return {std::move(message), OptionsError::Kind::bad_setting, position};
}

std::string quoted_setting(std::string_view name, std::string_view value) {
  return std::string(name) + " is `" + escaped_text(value) + "`";
}

DecimalNumber parse_unsigned_decimal(std::string_view text, std::uint64_t max) {
  if (text.empty()) {
    return {.error = "cannot parse integer from empty string"};
  }
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {.error = "invalid digit found in string"};
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) {
      return {.error = "number too large to fit in target type"};
    }
    value = value * 10 + digit;
  }
  return {.value = value};
}

std::optional<std::chrono::microseconds> parse_seconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto all_digits = [](std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) {
    return std::nullopt;
  }
  // A limit of more than a century is refused: nobody means it, and it would not fit.
  constexpr std::uint64_t MOST_SECONDS = 100ull * 366 * 24 * 3600;
  std::uint64_t seconds = 0;
  for (const char c : whole) {
    seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    if (seconds > MOST_SECONDS) {
      return std::nullopt;
    }
  }
  // Microseconds: the first six digits of the fraction, rounded up by what follows, so that a
  // limit is never 0 unless it is written as 0.
  std::uint64_t micros = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    micros =
        micros * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  }
  if (fraction.size() > 6 && fraction.find_first_not_of('0', 6) != std::string_view::npos) {
    ++micros;
  }
  return std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1'000'000 + micros));
}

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
