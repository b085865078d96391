// close_range: the descriptors the runner uses stay open, the case that closed them fails.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/guarded_descriptors.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::close_range);
std::atomic<void*> next_close_range{nullptr};

}  // namespace

extern "C" int close_range(unsigned first, unsigned last, int flags) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using CloseRange = int (*)(unsigned, unsigned, int);
    if (const auto next = testrun::replaced_calls::next_definition_of<CloseRange>(next_close_range,
                                                                                  "close_range")) {
      return next(first, last, flags);
    }
    return static_cast<int>(syscall(SYS_close_range, first, last, flags));
  }
  return testrun::platform::close_range_around_guarded(first, last, flags);
}
