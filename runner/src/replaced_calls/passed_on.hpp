// How a replaced call steps aside where a sanitizer's runtime is in the process: the call goes
// straight to the definition after the program's (the runtime's interceptor, or the C
// library's), found once; where there is none to find (a static link), to the system itself.
#pragma once

#include <atomic>

#include "platform/call_replacements.hpp"

namespace testrun::replaced_calls {

// The definition after the program's, of the call's own type; null where there is none. Found
// on the first call, kept in found.
template <typename Function>
Function next_definition_of(std::atomic<void*>& found, const char* name) noexcept {
  void* address = found.load(std::memory_order_acquire);
  if (address == nullptr) {
    address = platform::next_definition(name);
    found.store(address, std::memory_order_release);
  }
  return reinterpret_cast<Function>(address);
}

}  // namespace testrun::replaced_calls
