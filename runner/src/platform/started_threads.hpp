// Threads a case starts get what the runner's own case threads get before any of their code
// runs: an alternate signal stack and their stack's bounds, so that a stack overflow on one is
// reported as its case's crash instead of ending the process before a handler can run. On Linux
// with the GNU C library, outside the sanitizers, the runner defines pthread_create for that and
// passes each call on to the library's; elsewhere threads start as the system starts them.
#pragma once

#ifndef _WIN32
#include <pthread.h>

namespace testrun::platform {

// The C library's pthread_create, for the runner's own threads, which set themselves up.
int create_thread_directly(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) noexcept;

}  // namespace testrun::platform
#endif
