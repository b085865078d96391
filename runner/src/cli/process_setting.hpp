// Where a run's cases run beside the process that holds its reports: TESTRUN_ISOLATION.
#pragma once

#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view ISOLATION_SETTING = "TESTRUN_ISOLATION";

// `none`: every case in the program's own process; a case that crashes, ends the process or
// runs past its time limit ends the run there (as under a debugger, which stops there anyway).
// `after-crash` or unset: the cases run in the program's own process until one does that, and
// the rest of the run goes on in the program started again. `always`: every case runs in the
// program started again, from the first, so that nothing a case does to its process (a kill,
// a stack overflow on a thread it started, its descriptors closed) reaches the reports. Any
// other value is a bad setting.
std::variant<Isolation, OptionsError> read_isolation_setting(const EnvironmentLookup& environment);

}  // namespace testrun
