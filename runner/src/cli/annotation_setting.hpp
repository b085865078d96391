// Whether a run marks its failures for the CI it runs on: TESTRUN_ANNOTATIONS, or else the
// variable GitHub Actions sets in every job.
#pragma once

#include <string_view>
#include <variant>

#include "cli/options.hpp"

namespace testrun {

inline constexpr std::string_view ANNOTATIONS_SETTING = "TESTRUN_ANNOTATIONS";
inline constexpr std::string_view GITHUB_ACTIONS_SETTING = "GITHUB_ACTIONS";

// True when every failed case of a run is also written to standard error as a GitHub workflow
// command: TESTRUN_ANNOTATIONS=github turns it on, TESTRUN_ANNOTATIONS=0 off; unset, it is on
// when GITHUB_ACTIONS is exactly `true`. Any other value of TESTRUN_ANNOTATIONS (the empty one
// too) is a bad setting.
std::variant<bool, OptionsError> read_annotation_setting(const EnvironmentLookup& environment);

}  // namespace testrun
