// Whether a run keeps every case in the program's own process: TESTRUN_ONE_PROCESS.
#pragma once

#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view ONE_PROCESS_SETTING = "TESTRUN_ONE_PROCESS";

// True when TESTRUN_ONE_PROCESS is `1`: a case that crashes, ends the process or runs past its
// time limit then ends the run, as it does under a debugger that stops there anyway. `0` or
// unset: the rest of the run goes on in another process. Any other value is a bad setting.
std::variant<bool, OptionsError> read_one_process_setting(const EnvironmentLookup& environment);

}  // namespace testrun
