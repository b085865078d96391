// The parse of the command line and the environment settings into the run options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/numbers.hpp"
#include "cli/run_options.hpp"

namespace testrun {

// -h or --help: the help text to print on standard output.
struct HelpRequested {
  std::string text;
};

using ParseOutcome = std::variant<RunOptions, HelpRequested, OptionsError>;

// Written to standard output, without a line break, before a listing or run that has a
// logfile; the main routine writes it, since parsing prints nothing.
inline constexpr std::string_view LOGFILE_DEPRECATION_WARNING =
    "warning: `--logfile` is deprecated";

// Parses the process arguments (the first is the program path) and the environment settings
// into the options a session runs with. Refusals are checked in a fixed order (the command
// line's, then those of the settings no option sets), and the first one found is the outcome;
// with -h or --help no setting is read.
ParseOutcome parse_run_options(std::span<const std::string> arguments,
                               const EnvironmentLookup& environment);

}  // namespace testrun
