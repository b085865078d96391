// How a run's end is judged beyond its cases' results, for tools that run one case at a time
// and need to tell "nothing ran" and "the case skipped itself" from a pass:
// TESTRUN_EMPTY_SELECTION and TESTRUN_SKIP_STATUS.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view EMPTY_SELECTION_SETTING = "TESTRUN_EMPTY_SELECTION";
inline constexpr std::string_view SKIP_STATUS_SETTING = "TESTRUN_SKIP_STATUS";

struct RunEndSettings {
  // TESTRUN_EMPTY_SELECTION=fail: a run whose filters select no case fails ("pass" or unset: it
  // passes, having run nothing).
  bool empty_selection_fails = false;
  // TESTRUN_SKIP_STATUS: the exit status of a run that passed with no case passed or measured
  // and at least one ignored or skipped at run time; absent: such a run ends with status 0.
  std::optional<int> skip_status;
};

// The two settings; any other value of either (the empty one too) is a bad setting. A skip
// status is from 1 to 255 and not the failure status, so that it tells a skip from a pass and
// from a failure.
std::variant<RunEndSettings, OptionsError> read_run_end_settings(
    const EnvironmentLookup& environment);

}  // namespace testrun
