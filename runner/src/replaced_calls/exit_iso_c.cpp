// _Exit (ISO C's) ends the process without exit's handlers, as _exit does: through the runner's,
// the ending reaches the exit watch as exit() does.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/replaced_call_rules.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::c_exit_now);
std::atomic<void*> next_exit{nullptr};

}  // namespace

// Declared as the C library's header declares it, with noexcept.
extern "C" void _Exit(int status) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using EndNow = void (*)(int);
    if (const auto next = testrun::replaced_calls::next_definition_of<EndNow>(next_exit, "_Exit")) {
      next(status);
    }
    for (;;) {
      syscall(SYS_exit_group, status);
    }
  }
  testrun::platform::end_through_exit_watch(status);
}
