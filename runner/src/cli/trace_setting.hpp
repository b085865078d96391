// Where a run writes its timeline: TESTRUN_TRACE_FILE.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view TRACE_FILE_SETTING = "TESTRUN_TRACE_FILE";

// The path of the trace file, or none when the setting is unset. An empty value names no file
// and is a bad setting.
std::variant<std::optional<std::string>, OptionsError> read_trace_setting(
    const EnvironmentLookup& environment);

}  // namespace testrun
