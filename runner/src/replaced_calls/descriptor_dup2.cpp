// dup2: replacing a descriptor the runner uses is refused with EBUSY, and the case fails.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/guarded_descriptors.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::dup2);
std::atomic<void*> next_dup2{nullptr};

}  // namespace

extern "C" int dup2(int from, int to) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using Duplicate = int (*)(int, int);
    if (const auto next =
            testrun::replaced_calls::next_definition_of<Duplicate>(next_dup2, "dup2")) {
      return next(from, to);
    }
    return static_cast<int>(syscall(SYS_dup2, from, to));
  }
  return testrun::platform::duplicate_unless_guarded(from, to);
}
