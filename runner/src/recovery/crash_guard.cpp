#include "recovery/crash_guard.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "platform/native_output.hpp"
#include "platform/platform.hpp"
#include "recovery/ending_handlers.hpp"

namespace testrun {

using guard::case_index_of;
using guard::GuardState;
using guard::install_ending_handlers;
using guard::remove_ending_handlers;
using guard::state;

CrashGuard::CrashGuard(RunCompletion complete, platform::NativeFile error_output,
                       const HeldOutput* held_reports) {
  GuardState& shared = state();
  if (shared.armed.load() || shared.ending.load()) {
    return;
  }
  shared.process = platform::process_id();
  // The run's own may be closed by the time the process ends.
  shared.error_file = platform::duplicate_for_last_lines(error_output);
  shared.errors = open_native_output(error_output);
  shared.held_reports = held_reports;
  shared.phase.store(ReportPhase::being_written);
  shared.continuing.store(false);
  shared.interrupt_while_continuing.store(0);
  set_this_thread_role(ThreadRole::runner);
  active_ = true;
  {
    std::lock_guard lock(shared.reports);
    shared.complete = std::move(complete);
    shared.reports_written = false;
  }
  shared.run_over.store(false);
  shared.armed.store(true);
  install_ending_handlers();
}

CrashGuard::~CrashGuard() {
  if (!active_) {
    return;
  }
  GuardState& shared = state();
  // Before the guard is disarmed, so that no crash falls between the two.
  shared.run_over.store(true);
  {
    std::lock_guard lock(shared.reports);
    shared.complete = nullptr;
    shared.held_reports = nullptr;
    shared.armed.store(false);
  }
  // A crash recorded while an error ended the run ends the process here, with its error line.
  end_if_crash_recorded(shared);
  set_this_thread_role(ThreadRole::other);
  remove_ending_handlers();
}

bool CrashGuard::ending_recorded() const {
  return active_ && state().phase.load() == ReportPhase::crash_recorded;
}

void CrashGuard::complete_recorded_ending() noexcept {
  complete_recorded_crash_and_end(state());
}

void CrashGuard::complete_timeout(std::size_t case_index, std::string_view limit) noexcept {
  GuardState& shared = state();
  if (shared.ending.exchange(true)) {
    // A crash or an interrupt is being completed by another thread, or was recorded for this
    // one: that ending stands.
    hold_off_for_the_other_ending(shared);
  }
  complete_and_end(shared, EndingKind::timeout, limit, case_index, nullptr);
}

void CrashGuard::continue_in_children() noexcept {
  state().continuing.store(true);
}

std::vector<LaterEnding> CrashGuard::take_later_endings() {
  GuardState& shared = state();
  std::vector<LaterEnding> endings;
  const std::size_t count = std::min(shared.later_count.load(), GuardState::LATER_ENDINGS);
  for (; shared.later_taken < count; ++shared.later_taken) {
    GuardState::Later& entry = shared.later[shared.later_taken];
    if (!entry.ready.load()) {
      break;  // still being written: taken at the next call
    }
    endings.push_back(LaterEnding{.kind = entry.kind,
                                  .description = std::string(entry.description, entry.length),
                                  .case_index = case_index_of(entry.case_index),
                                  .started_by = case_index_of(entry.started_by)});
  }
  return endings;
}

void CrashGuard::end_if_interrupted_while_continuing() noexcept {
  if (const std::uint32_t code = state().interrupt_while_continuing.load(); code != 0) {
    platform::end_as_interrupted(code - 1);
  }
}

std::optional<std::string_view> CrashGuard::interrupt_while_continuing() noexcept {
  const std::uint32_t code = state().interrupt_while_continuing.load();
  if (code == 0) {
    return std::nullopt;
  }
  return platform::interrupt_name(code - 1);
}

void CrashGuard::reports_written() noexcept {
  if (!active_) {
    return;
  }
  GuardState& shared = state();
  {
    std::lock_guard lock(shared.reports);
    shared.complete = nullptr;
    shared.reports_written = true;
  }
  ReportPhase phase = ReportPhase::being_written;
  if (!shared.phase.compare_exchange_strong(phase, ReportPhase::written)) {
    // Recorded after this thread last looked; the reports are complete, so only its error
    // line is left to write.
    complete_recorded_crash_and_end(shared);
  }
}

void CrashGuard::hold_reports() {
  if (active_ && !held_) {
    state().reports.lock();
    held_ = true;
    set_this_thread_role(ThreadRole::runner_reporting);
  }
}

void CrashGuard::release_reports() {
  if (held_) {
    set_this_thread_role(ThreadRole::runner);
    held_ = false;
    state().reports.unlock();
  }
}

}  // namespace testrun
