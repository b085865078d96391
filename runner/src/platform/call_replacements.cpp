#include "platform/call_replacements.hpp"

#include <atomic>

#include "platform/sanitizer_runtime.hpp"

#ifndef _WIN32
#include <dlfcn.h>

// Present in a dynamically linked program only.
extern "C" char _DYNAMIC[] __attribute__((weak));
#endif

namespace testrun::platform {

namespace {

// Constant-initialised: set by the replacements' own start-up, which may run after other code
// has called them.
std::atomic<unsigned> linked_calls{0};

constexpr unsigned bit_of(ReplacedCall call) noexcept {
  return 1U << static_cast<unsigned>(call);
}

constexpr unsigned DESCRIPTOR_CALLS =
    bit_of(ReplacedCall::close) | bit_of(ReplacedCall::close_range) |
    bit_of(ReplacedCall::closefrom) | bit_of(ReplacedCall::dup2) | bit_of(ReplacedCall::dup3);

}  // namespace

bool note_replacement_linked(ReplacedCall call) noexcept {
  linked_calls.fetch_or(bit_of(call));
  return true;
}

bool replacement_watching(ReplacedCall call) noexcept {
  return (linked_calls.load(std::memory_order_relaxed) & bit_of(call)) != 0 &&
         !sanitizer_runtime_present();
}

bool descriptor_calls_watched() noexcept {
  return (linked_calls.load(std::memory_order_relaxed) & DESCRIPTOR_CALLS) == DESCRIPTOR_CALLS &&
         !sanitizer_runtime_present();
}

void* next_definition([[maybe_unused]] const char* name) noexcept {
#ifdef _WIN32
  return nullptr;
#else
  if (_DYNAMIC == nullptr) {
    return nullptr;
  }
  return dlsym(RTLD_NEXT, name);
#endif
}

}  // namespace testrun::platform
