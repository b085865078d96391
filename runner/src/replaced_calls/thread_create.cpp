// pthread_create: a thread a case starts gets what the runner's own case threads get before any
// of its code runs (an alternate signal stack, its stack's bounds, the case that started it), so
// that a stack overflow on it is its case's crash rather than the end of the process. The
// runner calls std::thread, whose pthread_create the C++ library calls: nothing in the runner
// names this one, so the runner's link options ask for it (-u pthread_create).
#include <errno.h>
#include <pthread.h>

#include "platform/replaced_call_rules.hpp"
#include "platform/sanitizer_runtime.hpp"
#include "replaced_calls/passed_on.hpp"

// The library's own name for its pthread_create, held by a static link.
extern "C" int __pthread_create_2_1(pthread_t* thread, const pthread_attr_t* attributes,
                                    void* (*routine)(void*), void* argument) __attribute__((weak));

namespace {

[[maybe_unused]] const bool linked =
    testrun::platform::note_replacement_linked(testrun::platform::ReplacedCall::pthread_create);
std::atomic<void*> next_create{nullptr};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) noexcept {
  if (testrun::platform::sanitizer_runtime_present()) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (const auto next =
            testrun::replaced_calls::next_definition_of<Create>(next_create, "pthread_create")) {
      return next(thread, attributes, routine, argument);
    }
    if (&__pthread_create_2_1 != nullptr) {
      return __pthread_create_2_1(thread, attributes, routine, argument);
    }
    return EAGAIN;
  }
  return testrun::platform::create_case_thread(thread, attributes, routine, argument);
}
