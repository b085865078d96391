// What the crash reports know of each thread of a guarded run: the case it runs and what it is
// doing for the run. Marked by the threads themselves; read by the crash guard above the run
// (recovery/crash_guard.hpp), inside signal handlers too, so every read is async-signal-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace testrun {

// No case: the thread runs none.
inline constexpr std::size_t NO_CASE = SIZE_MAX;

// What a thread is doing for the guarded run.
enum class ThreadRole {
  other,             // a case's thread, or a thread of no case
  runner,            // the runner's thread while it waits for cases or runs one itself
  runner_reporting,  // the runner's thread in the middle of a report event (the report lock)
  completing,        // a thread completing the reports after an ending
};

// What another thread may learn of a worker thread once it has ended abruptly.
struct CaseThread {
  std::atomic<std::size_t> case_index{NO_CASE};
};

ThreadRole this_thread_role() noexcept;
void set_this_thread_role(ThreadRole role) noexcept;
// The case the calling thread runs in a guarded run, or NO_CASE.
std::size_t this_thread_case() noexcept;

// Readies a worker thread for the cases it will run: room to handle a crash of its own stack,
// and a watch on the thread ending abruptly where the system may end it so. Call
// finish_case_thread on the same thread before it returns.
void prepare_case_thread();
void finish_case_thread() noexcept;

// Readies the runner's own thread for a case it runs because the system refused a worker, as
// prepare_case_thread does a worker; the thread runs no case otherwise, so it is readied only
// then.
void prepare_runner_thread_for_case();

// Marks the calling thread as running the case at case_index, for the crash reports; only the cases
// of a guarded run are marked.
void mark_current_case(std::size_t case_index) noexcept;
void clear_current_case() noexcept;

}  // namespace testrun
