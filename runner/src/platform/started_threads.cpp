/*
 * Defines pthread_create for the whole program, so that a thread started through it begins in a
 * trampoline here instead of in the caller's routine. The caller's routine and argument travel to
 * the new thread in a heap block; the trampoline takes them out, does the crash setup and then
 * calls the routine. create_thread_directly skips the trampoline and goes to the C library's
 * function. Without TESTRUN_OWN_PROCESS_CALLS nothing is replaced and create_thread_directly is a
 * plain call.
 */
#include "platform/started_threads.hpp"

#ifndef _WIN32

#include "platform/own_process_calls.hpp"

#ifdef TESTRUN_OWN_PROCESS_CALLS

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/fatal_events.hpp"

// The library's own name for its pthread_create, which a static link holds (the runner's link
// option -u __pthread_create brings it in); a dynamic link finds the library's through dlsym.
extern "C" int __pthread_create_2_1(pthread_t* thread, const pthread_attr_t* attributes,
                                    void* (*routine)(void*), void* argument) __attribute__((weak));
// Present in a dynamically linked program only.
extern "C" char _DYNAMIC[] __attribute__((weak));

namespace testrun::platform {

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction library_create() noexcept {
  // Looked up on the first call and kept; threads that arrive during that call wait for its
  // result.
  static const CreateFunction function = []() noexcept -> CreateFunction {
    // A weak symbol that nothing defined has a null address, so this tests whether the link
    // brought the function in.
    if (&__pthread_create_2_1 != nullptr) {
      return &__pthread_create_2_1;
    }
    if (_DYNAMIC == nullptr) {
      return nullptr;  // a static link without the option: the library has none to look up
    }
    // RTLD_NEXT skips the object making the call. A plain lookup could find the pthread_create
    // below, which would then call itself without end.
    return reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  }();
  return function;
}

struct StartRequest {
  void* (*routine)(void*);
  void* argument;
};

void* start_with_room_for_crashes(void* memory) {
  // Copied and freed before the routine runs, since the routine may never return here, for example
  // when it calls pthread_exit.
  const StartRequest request = *static_cast<StartRequest*>(memory);
  std::free(memory);
  prepare_thread_for_crashes();
  remember_case_thread_stack();
  return request.routine(request.argument);
}

}  // namespace

int create_thread_directly(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) noexcept {
  const CreateFunction create = library_create();
  if (create == nullptr) {
    constexpr std::string_view message =
        "testrun: the C library's pthread_create was not linked in; link with -Wl,-u,"
        "__pthread_create\n";
    (void)!write(STDERR_FILENO, message.data(), message.size());
    // An error pthread_create may return anyway, so callers need no special case.
    return EAGAIN;
  }
  return create(thread, attributes, routine, argument);
}

}  // namespace testrun::platform

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) noexcept {
  using testrun::platform::StartRequest;
  // On the heap because the new thread may read it after this call has returned.
  auto* request = static_cast<StartRequest*>(std::malloc(sizeof(StartRequest)));
  if (request == nullptr) {
    // Without memory for the request the thread still starts, only without the crash setup.
    return testrun::platform::create_thread_directly(thread, attributes, routine, argument);
  }
  *request = StartRequest{routine, argument};
  const int error = testrun::platform::create_thread_directly(
      thread, attributes, &testrun::platform::start_with_room_for_crashes, request);
  // No thread started, so the request is still owned here; after a success the new thread frees
  // it.
  if (error != 0) {
    std::free(request);
  }
  return error;
}

#else

namespace testrun::platform {

int create_thread_directly(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) noexcept {
  return pthread_create(thread, attributes, routine, argument);
}

}  // namespace testrun::platform

#endif
#endif
