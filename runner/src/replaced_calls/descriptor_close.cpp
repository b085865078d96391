// close: a case that closes a descriptor the runner uses leaves it open, and fails.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/guarded_descriptors.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::close);
std::atomic<void*> next_close{nullptr};

}  // namespace

extern "C" int close(int descriptor) {
  if (testrun::platform::sanitizer_runtime_present()) {
    using Close = int (*)(int);
    if (const auto next = testrun::replaced_calls::next_definition_of<Close>(next_close, "close")) {
      return next(descriptor);
    }
    return static_cast<int>(syscall(SYS_close, descriptor));
  }
  return testrun::platform::close_unless_guarded(descriptor);
}
