// What the POSIX files of the fatal events (fatal_events_posix_*.cpp) share.
#pragma once

#include <signal.h>

#include <string_view>

namespace testrun::platform {

// The runner's own signal actions: past a replaced sigaction that watches, else through the
// sigaction a sanitizer's runtime intercepts (which keeps its own handlers' records).
int runner_sigaction(int number, const struct sigaction* action,
                     struct sigaction* previous) noexcept;

// "SIGSEGV" and the like; "a signal" for one the runner does not name.
std::string_view signal_name(int number) noexcept;

// Whether the faulting address lies at the guard of the calling thread's stack, as noted by
// remember_case_thread_stack.
bool at_stack_guard(const void* address) noexcept;

}  // namespace testrun::platform
