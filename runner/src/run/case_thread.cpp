/*
 * Keeps each thread's role and current case in thread-local storage, and copies the case index
 * into a heap record handed to the platform's thread watch; a worker calls prepare_case_thread
 * before marking, since an earlier mark would not reach the record.
 */
#include "run/case_thread.hpp"

#include "platform/fatal_events.hpp"

namespace testrun {

namespace {

// What the guard knows of the calling thread.
struct ThreadMark {
  ThreadRole role = ThreadRole::other;
  std::size_t case_index = NO_CASE;  // the case it runs, in a guarded run
  // A worker's own record, which outlives an abrupt end of the thread.
  CaseThread* case_thread = nullptr;
};

thread_local ThreadMark this_thread;

}  // namespace

ThreadRole this_thread_role() noexcept {
  return this_thread.role;
}

void set_this_thread_role(ThreadRole role) noexcept {
  this_thread.role = role;
}

std::size_t this_thread_case() noexcept {
  return this_thread.case_index;
}

void prepare_case_thread() {
  platform::prepare_thread_for_crashes();
  platform::remember_case_thread_stack();
  // A repeated call keeps the record already being watched.
  if (this_thread.case_thread == nullptr) {
    this_thread.case_thread = new CaseThread;
    platform::watch_thread(this_thread.case_thread);
  }
}

void prepare_runner_thread_for_case() {
  platform::prepare_thread_for_crashes();
  platform::remember_case_thread_stack();
}

void finish_case_thread() noexcept {
  // The watch was given the record's address, so it ends before the delete.
  platform::unwatch_thread();
  delete this_thread.case_thread;
  this_thread.case_thread = nullptr;
}

void mark_current_case(std::size_t case_index) noexcept {
  this_thread.case_index = case_index;
  // Null after prepare_runner_thread_for_case alone, which makes no record.
  if (this_thread.case_thread != nullptr) {
    this_thread.case_thread->case_index.store(case_index, std::memory_order_relaxed);
  }
  // Stops the compiler moving the case's code above the mark, where a signal handler on this
  // thread would miss it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void clear_current_case() noexcept {
  // Likewise keeps the case's work from sinking below the clearing.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  this_thread.case_index = NO_CASE;
  if (this_thread.case_thread != nullptr) {
    this_thread.case_thread->case_index.store(NO_CASE, std::memory_order_relaxed);
  }
}

}  // namespace testrun
