// sigaction: a case that sets the action of a crash signal or an interrupt would take the
// runner's handler away from the cases after it, or end the run with the raw signal. Through
// the runner's (the C library's is weak), the change is noted for the case, the default action
// or ignoring of a crash signal is kept back so that a crash still costs only the case, and
// whatever the case leaves changed is put back when it ends.
#include <signal.h>

#include "platform/replaced_call_rules.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

// The C library's own, under the name it keeps beside the weak sigaction.
extern "C" int __sigaction(int number, const struct sigaction* action,
                           struct sigaction* previous) noexcept;

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::sigaction);
std::atomic<void*> next_sigaction{nullptr};

}  // namespace

extern "C" int sigaction(int number, const struct sigaction* action,
                         struct sigaction* previous) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using SetAction = int (*)(int, const struct sigaction*, struct sigaction*);
    if (const auto next =
            testrun::replaced_calls::next_definition_of<SetAction>(next_sigaction, "sigaction")) {
      return next(number, action, previous);
    }
    return __sigaction(number, action, previous);
  }
  return testrun::platform::set_signal_action(number, action, previous);
}
