#include "platform/started_threads.hpp"

#include <atomic>

#include "platform/call_replacements.hpp"

#ifndef _WIN32
#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/fatal_events.hpp"
#include "platform/replaced_call_rules.hpp"

// The library's own name for its pthread_create, which a static link holds (the runner's link
// option -u __pthread_create brings it in); a dynamic link finds the library's through dlsym.
extern "C" int __pthread_create_2_1(pthread_t* thread, const pthread_attr_t* attributes,
                                    void* (*routine)(void*), void* argument) __attribute__((weak));
#endif

namespace testrun::platform {

namespace {

std::atomic<CurrentCase> current_case{nullptr};
// The case that started this thread, inherited by the threads it starts.
thread_local std::size_t starting_case = NO_CASE_RUNNING;

}  // namespace

void tell_current_case_by(CurrentCase current) noexcept {
  current_case.store(current);
}

std::optional<std::size_t> case_that_started_this_thread() noexcept {
  return starting_case == NO_CASE_RUNNING ? std::nullopt : std::optional(starting_case);
}

bool knows_thread_starters() noexcept {
  return replacement_watching(ReplacedCall::pthread_create);
}

#ifndef _WIN32

namespace {

// On the thread that starts another: the case it runs, else the case that started it.
std::size_t case_starting_a_thread() noexcept {
  const CurrentCase current = current_case.load();
  const std::size_t running = current != nullptr ? current() : NO_CASE_RUNNING;
  return running != NO_CASE_RUNNING ? running : starting_case;
}

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction library_create() noexcept {
  static const CreateFunction function = []() noexcept -> CreateFunction {
    if (&__pthread_create_2_1 != nullptr) {
      return &__pthread_create_2_1;
    }
    // Null in a static link without the option: the library has none to look up.
    return reinterpret_cast<CreateFunction>(next_definition("pthread_create"));
  }();
  return function;
}

struct StartRequest {
  void* (*routine)(void*);
  void* argument;
  std::size_t starting_case;
};

void* start_with_room_for_crashes(void* memory) {
  const StartRequest request = *static_cast<StartRequest*>(memory);
  std::free(memory);
  starting_case = request.starting_case;
  prepare_thread_for_crashes();
  remember_case_thread_stack();
  return request.routine(request.argument);
}

}  // namespace

int create_thread_directly(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) noexcept {
  // Past the runner's own pthread_create only while it watches: a sanitizer's runtime must see
  // every thread start, and a program's own definition is the one it chose.
  if (!replacement_watching(ReplacedCall::pthread_create)) {
    return pthread_create(thread, attributes, routine, argument);
  }
  const CreateFunction create = library_create();
  if (create == nullptr) {
    constexpr std::string_view message =
        "testrun: the C library's pthread_create was not linked in; link with -Wl,-u,"
        "__pthread_create\n";
    (void)!write(STDERR_FILENO, message.data(), message.size());
    return EAGAIN;
  }
  return create(thread, attributes, routine, argument);
}

int create_case_thread(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                       void* argument) noexcept {
  auto* request = static_cast<StartRequest*>(std::malloc(sizeof(StartRequest)));
  if (request == nullptr) {
    return create_thread_directly(thread, attributes, routine, argument);
  }
  *request = StartRequest{routine, argument, case_starting_a_thread()};
  const int error =
      create_thread_directly(thread, attributes, &start_with_room_for_crashes, request);
  if (error != 0) {
    std::free(request);
  }
  return error;
}

#endif

}  // namespace testrun::platform
