// _exit (POSIX's) ends the process without exit's handlers, so a case that calls it would end
// the run silently, its status taken for the run's: through the runner's, the ending reaches the
// exit watch as exit() does; then, or when nothing takes it, the process ends as it would have.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/replaced_call_rules.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::exit_now);
std::atomic<void*> next_exit{nullptr};

}  // namespace

// Declared as the C library's header declares it, without noexcept.
extern "C" void _exit(int status) {
  if (testrun::platform::sanitizer_runtime_present()) {
    using EndNow = void (*)(int);
    if (const auto next = testrun::replaced_calls::next_definition_of<EndNow>(next_exit, "_exit")) {
      next(status);
    }
    for (;;) {
      syscall(SYS_exit_group, status);
    }
  }
  testrun::platform::end_through_exit_watch(status);
}
