// Whether a run may show its progress on the last line of a terminal: TESTRUN_STATUS.
#pragma once

#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view STATUS_SETTING = "TESTRUN_STATUS";

// TESTRUN_STATUS=0 turns the status line off, 1 (or unset) leaves it on; it shows only when
// standard error is a terminal. Any other value (the empty one too) is a bad setting.
std::variant<bool, OptionsError> read_status_setting(const EnvironmentLookup& environment);

}  // namespace testrun
