// signal: the C library's sets the action past its own sigaction, so the runner's sigaction
// would not see it; through the runner's, it is set as sigaction sets it (signal_action.cpp).
#include <signal.h>

#include "platform/replaced_call_rules.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

// The C library's own, under the name it keeps beside the weak signal.
extern "C" __sighandler_t bsd_signal(int number, __sighandler_t handler) noexcept;

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::signal);
std::atomic<void*> next_signal{nullptr};

}  // namespace

extern "C" __sighandler_t signal(int number, __sighandler_t handler) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using SetHandler = __sighandler_t (*)(int, __sighandler_t);
    if (const auto next =
            testrun::replaced_calls::next_definition_of<SetHandler>(next_signal, "signal")) {
      return next(number, handler);
    }
    return bsd_signal(number, handler);
  }
  return testrun::platform::set_signal_handler(number, handler);
}
