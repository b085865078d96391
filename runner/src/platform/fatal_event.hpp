// The one plain record the platform turns a crash, an early exit or an interrupt into, and the
// handler it hands that record to.
#pragma once

#include <cstdint>

namespace testrun::platform {

enum class FatalKind {
  signal,            // a crash signal: code is the signal number (SIGABRT also on Windows)
  system_exception,  // Windows: an unhandled exception; code is the exception code
  thread_ended,      // Windows: a watched thread ended abruptly; code is its exit code
  exit,              // exit() was called
  quick_exit,        // quick_exit() was called
  // An interrupt from outside: SIGINT, SIGTERM or SIGHUP (POSIX), code the signal number; Ctrl-C,
  // Ctrl-Break or the console closing (Windows), code the control event.
  interrupt,
  // A sanitizer's runtime has written its report of an error and is about to end the process.
  sanitizer_report,
};

struct FatalEvent {
  FatalKind kind = FatalKind::signal;
  std::uint32_t code = 0;
  bool stack_overflow = false;  // a SIGSEGV at the guard of the thread's stack
  bool divide_by_zero = false;  // a SIGFPE from an integer division by zero
  bool status_known = false;    // exits: whether the platform told the status
  int status = 0;
  void* thread = nullptr;  // thread_ended: the context given to watch_thread
};

// Called on the thread where the event happened. For signals and exceptions it runs inside the
// handler, so it may only do async-signal-safe work; it returns only when it leaves the event
// to the platform's default action.
using FatalHandler = void (*)(const FatalEvent& event);

}  // namespace testrun::platform
