// closefrom: the descriptors the runner uses stay open, the case that closed them fails.
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/guarded_descriptors.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::closefrom);
std::atomic<void*> next_closefrom{nullptr};

}  // namespace

extern "C" void closefrom(int lowest) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using CloseFrom = void (*)(int);
    if (const auto next =
            testrun::replaced_calls::next_definition_of<CloseFrom>(next_closefrom, "closefrom")) {
      next(lowest);
      return;
    }
    syscall(SYS_close_range, static_cast<unsigned>(lowest), UINT_MAX, 0);
    return;
  }
  testrun::platform::close_from_around_guarded(lowest);
}
