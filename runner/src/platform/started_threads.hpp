// Threads a case starts get what the runner's own case threads get before any of their code
// runs: an alternate signal stack and their stack's bounds, so that a stack overflow on one is
// reported as its case's crash instead of ending the process before a handler can run. On Linux
// with the GNU C library the runner's replaced pthread_create (replaced_calls/) does that and
// passes each call on to the library's, unless the program defines its own or a sanitizer's
// runtime is in the process; elsewhere threads start as the system starts them. Where it
// watches, it also notes which case started each thread (the thread's starter's, for a thread
// that such a thread starts), so that a crash there can be told of that case.
#pragma once

#include <cstddef>
#include <optional>

namespace testrun::platform {

// How the runner tells which case the calling thread runs: the case's number in the run, or
// NO_CASE_RUNNING. Asked on the thread that starts another.
inline constexpr std::size_t NO_CASE_RUNNING = static_cast<std::size_t>(-1);
using CurrentCase = std::size_t (*)() noexcept;
void tell_current_case_by(CurrentCase current) noexcept;

// The case that started the calling thread, or the thread that started it, where the platform
// knows; none for other threads, and wherever the runner's pthread_create does not watch.
// Async-signal-safe.
std::optional<std::size_t> case_that_started_this_thread() noexcept;
// Whether the platform knows which case started a thread.
bool knows_thread_starters() noexcept;

}  // namespace testrun::platform

#ifndef _WIN32
#include <pthread.h>

namespace testrun::platform {

// The C library's pthread_create, for the runner's own threads, which set themselves up: past
// the runner's replacement while it watches, else the pthread_create the program has.
int create_thread_directly(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) noexcept;

}  // namespace testrun::platform
#endif
