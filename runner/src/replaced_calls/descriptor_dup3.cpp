// dup3: replacing a descriptor the runner uses is refused with EBUSY, and the case fails.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/guarded_descriptors.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::dup3);
std::atomic<void*> next_dup3{nullptr};

}  // namespace

extern "C" int dup3(int from, int to, int flags) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using Duplicate = int (*)(int, int, int);
    if (const auto next =
            testrun::replaced_calls::next_definition_of<Duplicate>(next_dup3, "dup3")) {
      return next(from, to, flags);
    }
    return static_cast<int>(syscall(SYS_dup3, from, to, flags));
  }
  return testrun::platform::duplicate_unless_guarded(from, to, flags);
}
