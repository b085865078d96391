// The C library calls the runner replaces (replaced_calls/, one object each, on Linux with the
// GNU C library), so that what a case does through them costs only that case: which of them
// the program holds, whether they watch or step aside, and the definition each passes a call on
// to when it steps aside. A program that defines one of them itself keeps its own (the
// runner's object is then not linked in), and loses only what that replacement watched.
#pragma once

namespace testrun::platform {

enum class ReplacedCall : unsigned {
  exit_now,    // _exit
  c_exit_now,  // _Exit
  sigaction,
  signal,
  close,
  close_range,
  closefrom,
  dup2,
  dup3,
  pthread_create,
};

// Called as the program starts by each replacement's own object, which only a program that
// holds it runs; returns true.
bool note_replacement_linked(ReplacedCall call) noexcept;

// Whether the program holds the runner's replacement of the call and it watches: not when a
// sanitizer's runtime is in the process, which intercepts these calls itself; the replacement
// then passes every call straight on.
bool replacement_watching(ReplacedCall call) noexcept;

// Whether the runner's close, close_range, closefrom, dup2 and dup3 all watch: every close and
// replacement of descriptor 1 or 2 through them is noted.
bool descriptor_calls_watched() noexcept;

// The definition of the named function that comes after the program in the lookup order: a
// sanitizer's interceptor where its runtime is a shared library, else the C library's. Null in
// a program linked statically, which has no lookup.
void* next_definition(const char* name) noexcept;

}  // namespace testrun::platform
