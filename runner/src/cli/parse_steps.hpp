// The steps of the parse once the command line is read: each reads one option or setting (or
// a few that belong together) into the options, or refuses. parse_run_options runs them in the
// order of its table, so that a command line and settings with several faults are refused for
// the first, and the options are whole before anything reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/command_line.hpp"
#include "cli/run_options.hpp"

namespace testrun {

// What every step reads.
struct ParseInputs {
  const CommandLine& line;
  const EnvironmentLookup& environment;
  bool unstable;  // -Z unstable-options, allowed by its setting
};

using Refusal = std::optional<OptionsError>;

// A value read from the command line or a setting, or why it cannot be had.
template <typename Value>
using Checked = std::variant<Value, OptionsError>;

using ParseStep = Refusal (*)(const ParseInputs& in, RunOptions& options);

// A bad value of one of the runner's own settings, found at position.
OptionsError bad_setting(std::string message, SourcePosition position = SourcePosition::current());

// "{name} is `{value}`", the value escaped: how every refused setting starts.
std::string quoted_setting(std::string_view name, std::string_view value);

// The command line's steps (cli/option_steps.cpp), some with the settings beneath an option.
Refusal refuse_unstable_options(const ParseInputs& in, RunOptions& options);
Refusal read_flags(const ParseInputs& in, RunOptions& options);
Refusal read_time_options(const ParseInputs& in, RunOptions& options);
Refusal read_shuffle(const ParseInputs& in, RunOptions& options);
Refusal read_selection(const ParseInputs& in, RunOptions& options);
Refusal read_capture(const ParseInputs& in, RunOptions& options);
Refusal read_test_threads(const ParseInputs& in, RunOptions& options);
Refusal read_color(const ParseInputs& in, RunOptions& options);
Refusal read_format(const ParseInputs& in, RunOptions& options);

// The steps of the settings no option sets (cli/setting_steps.cpp), one for each.
Refusal read_case_time_limit(const ParseInputs& in, RunOptions& options);
Refusal read_retries(const ParseInputs& in, RunOptions& options);
Refusal read_shard(const ParseInputs& in, RunOptions& options);
Refusal read_engine_files_and_filter(const ParseInputs& in, RunOptions& options);
Refusal read_annotations(const ParseInputs& in, RunOptions& options);
Refusal read_isolation(const ParseInputs& in, RunOptions& options);
Refusal read_trace_file(const ParseInputs& in, RunOptions& options);
Refusal read_status_line(const ParseInputs& in, RunOptions& options);
Refusal read_empty_selection(const ParseInputs& in, RunOptions& options);
Refusal read_skip_status(const ParseInputs& in, RunOptions& options);
Refusal read_tag_selection(const ParseInputs& in, RunOptions& options);

}  // namespace testrun
