// The cases registered by the registration macros, collected into one registry before a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testrun/testrun.hpp"

namespace testrun {

struct Registry {
  std::vector<TestDescriptor> tests;  // sorted by name
  // Set when two cases share a name: the error line that names both positions.
  std::optional<std::string> duplicate_error;
};

// The registered cases in ascending byte order of their names, and the error for the first
// name registered twice. Cases of one name keep their order of registration in the error.
Registry collect_registered_cases(const detail::Registration* newest_first);

}  // namespace testrun
