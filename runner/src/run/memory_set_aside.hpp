// Memory the runner sets aside when a run starts, for the failure report of a case that takes
// all the memory there is and keeps it: the runner gives it back to the allocator when it finds
// none left to report such a case with, so that the case is reported like any other failure.
// A case whose memory is its own objects' needs none of this: that memory is free again once
// the failure has left the case.
#pragma once

#include <cstddef>

namespace testrun {

inline constexpr std::size_t MEMORY_SET_ASIDE = std::size_t{1} << 20;

// Sets MEMORY_SET_ASIDE bytes aside, once per process: nothing when they are aside already
// (or were given back) or when the allocator has none to give.
void set_memory_aside() noexcept;

// Gives the memory set aside back to the allocator; false when there is none to give back.
// Safe from any thread.
bool give_back_memory_set_aside() noexcept;

}  // namespace testrun
