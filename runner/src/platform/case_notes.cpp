#include "platform/case_notes.hpp"

#include <atomic>
#include <utility>

namespace testrun::platform {

namespace {

thread_local bool case_thread = false;
// The notes of the calling thread's case: the first descriptor kept, and whether a signal
// action was set.
thread_local int kept_here = -1;
thread_local bool signals_here = false;

// Notes made on threads that run no case (threads a case started), for the next case to end.
std::atomic<bool> noted_elsewhere{false};
std::atomic<int> kept_elsewhere{-1};
std::atomic<bool> signals_elsewhere{false};

std::atomic<bool> standard_descriptor_changed{false};

}  // namespace

void note_descriptor_kept(int descriptor) noexcept {
  if (case_thread) {
    if (kept_here < 0) {
      kept_here = descriptor;
    }
    return;
  }
  int none = -1;
  kept_elsewhere.compare_exchange_strong(none, descriptor);
  noted_elsewhere.store(true);
}

void note_signal_action_changed() noexcept {
  if (case_thread) {
    signals_here = true;
    return;
  }
  signals_elsewhere.store(true);
  noted_elsewhere.store(true);
}

void note_standard_descriptor_changed() noexcept {
  standard_descriptor_changed.store(true, std::memory_order_relaxed);
}

bool take_standard_descriptor_change() noexcept {
  return standard_descriptor_changed.load(std::memory_order_relaxed) &&
         standard_descriptor_changed.exchange(false, std::memory_order_relaxed);
}

void runs_cases_on_this_thread() noexcept {
  case_thread = true;
}

bool case_damage_noted() noexcept {
  return kept_here >= 0 || signals_here || noted_elsewhere.load(std::memory_order_relaxed);
}

CaseNotes take_case_notes() noexcept {
  CaseNotes notes{.kept_descriptor = std::exchange(kept_here, -1),
                  .signal_action_set = std::exchange(signals_here, false)};
  if (noted_elsewhere.exchange(false)) {
    const int kept_there = kept_elsewhere.exchange(-1);
    if (notes.kept_descriptor < 0) {
      notes.kept_descriptor = kept_there;
    }
    notes.signal_action_set = signals_elsewhere.exchange(false) || notes.signal_action_set;
  }
  return notes;
}

}  // namespace testrun::platform
