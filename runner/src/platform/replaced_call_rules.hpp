// What the runner's replacements of C library calls (replaced_calls/) do while they watch, one
// rule per call; the descriptor calls' rules are in guarded_descriptors.hpp. POSIX only.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace testrun::platform {

// sigaction: the change of a crash signal's or an interrupt's action is noted for the case;
// the default action or ignoring of a crash signal is kept back from the system, so that a
// crash still costs only the case, and shown to the case as set. Every other action is set.
int set_signal_action(int number, const struct sigaction* action,
                      struct sigaction* previous) noexcept;

// signal: as the C library's (the signal held off while its handler runs, calls restarted),
// through set_signal_action.
__sighandler_t set_signal_handler(int number, __sighandler_t handler) noexcept;

// _exit and _Exit: the ending reaches the exit watch as exit() does; then, or when nothing
// takes it, the process ends with the status.
[[noreturn]] void end_through_exit_watch(int status) noexcept;

// pthread_create: the thread starts with an alternate signal stack and its stack's bounds
// noted, and knows which case started it, before the routine runs.
int create_case_thread(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                       void* argument) noexcept;

}  // namespace testrun::platform
