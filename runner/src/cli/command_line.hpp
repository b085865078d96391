// The process arguments read as the option table names them, before any value is judged.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/option_table.hpp"
#include "cli/run_options.hpp"

namespace testrun {

// What the arguments gave: for every option, one entry per occurrence (an empty text for a
// flag), and the free arguments in order.
struct CommandLine {
  std::array<std::vector<std::string>, OPTION_COUNT> occurrences;
  std::vector<std::string> free_arguments;

  std::vector<std::string>& of(Option option) { return occurrences[option_index(option)]; }
  const std::vector<std::string>& of(Option option) const {
    return occurrences[option_index(option)];
  }
};

// The arguments after the first (the program path), or the refusal of an unknown option, a
// missing value, a value given to a flag or an option given more than once.
std::variant<CommandLine, OptionsError> read_command_line(std::span<const std::string> arguments);

inline bool given(const CommandLine& line, Option option) {
  return !line.of(option).empty();
}

// The option's first value, absent when it is not given.
inline std::optional<std::string> value_of(const CommandLine& line, Option option) {
  const std::vector<std::string>& values = line.of(option);
  if (values.empty()) {
    return std::nullopt;
  }
  return values.front();
}

}  // namespace testrun
