// The cases registered by the registration macros, collected into one registry before a run.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/large_buffer.hpp"
#include "testrun/table.hpp"

namespace testrun {

struct Registry {
  // In the order the registrations are linked, a registration's rows or types in their order.
  // Thousands of descriptors fill megabytes, which the large buffer maps in at once rather than
  // a fault per page.
  std::vector<TestDescriptor, platform::LargeBufferAllocator<TestDescriptor>> storage;
  std::vector<const TestDescriptor*> tests;  // into storage, sorted by name
  // The names that are more than the name in the macro (a namespace path, a fixture, a row or
  // a type); a deque never moves what it holds, so the descriptors' names stay valid.
  std::deque<std::string> names;
  // Set when the cases cannot run: the error line for a row label or a name given as a text
  // that no name can hold, for tags that no case can hold, for two rows of one macro that give
  // one name, or for two cases of one name, which names both positions.
  std::optional<std::string> refusal;
};

// The registered cases, a case per row or type of each registration that has them, in
// ascending byte order of their names; a case with the hidden tag [.] is ignored. The refusal
// names the first name given as a text or row label that cannot be or end a name, tags that
// cannot be read, or a row label that another row of its macro gave already, else the first
// name registered twice with its two positions in ascending order.
Registry collect_registered_cases(const detail::Registration* newest_first);

// The same for records in the order given, as the registrations link them.
Registry collect_cases(std::span<const detail::CaseRecord* const> records);

}  // namespace testrun
