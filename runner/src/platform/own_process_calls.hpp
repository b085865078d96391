// Whether the runner defines C library calls of its own that a case's calls reach (_exit,
// _Exit, sigaction, signal, close, close_range, closefrom, dup2, dup3): on Linux with the GNU C
// library, whose versions are weak, and not under the sanitizers, which intercept these calls
// themselves (the runner then leaves them to the library).
#pragma once

#include <cstddef>  // the C library's feature macros

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define TESTRUN_OWN_PROCESS_CALLS
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#undef TESTRUN_OWN_PROCESS_CALLS
#endif
#endif
#endif
