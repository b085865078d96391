// The cases registered by the registration macros, collected into one registry before a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/large_buffer.hpp"
#include "testrun/table.hpp"

namespace testrun {

struct Registry {
  // In the order the registrations are linked. Thousands of descriptors fill megabytes, which
  // the large buffer maps in at once rather than a fault per page.
  std::vector<TestDescriptor, platform::LargeBufferAllocator<TestDescriptor>> storage;
  std::vector<const TestDescriptor*> tests;  // into storage, sorted by name
  // Set when two cases share a name: the error line that names both positions.
  std::optional<std::string> duplicate_error;
};

// The registered cases in ascending byte order of their names, and the error for the first
// name registered twice, which names the two positions in ascending order.
Registry collect_registered_cases(const detail::Registration* newest_first);

}  // namespace testrun
