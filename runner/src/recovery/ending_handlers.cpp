#include "recovery/ending_handlers.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "base/exit_status.hpp"
#include "base/io_error.hpp"
#include "capture/capture.hpp"
#include "platform/native_output.hpp"
#include "platform/started_threads.hpp"
#include "run/temp_dir.hpp"
#include "run/thrown_outcome.hpp"

namespace testrun::guard {

std::atomic<GuardState*> guard_state{nullptr};

namespace {

std::terminate_handler previous_terminate = nullptr;

}  // namespace

GuardState& state() {
  GuardState* existing = guard_state.load();
  if (existing == nullptr) {
    existing = new GuardState;
    guard_state.store(existing);
  }
  return *existing;
}

// The guard of the run in progress in this process, if any.
GuardState* armed_state() noexcept {
  GuardState* const state = guard_state.load();
  if (state == nullptr || !state->armed.load() || state->process != platform::process_id()) {
    return nullptr;
  }
  return state;
}

std::optional<std::size_t> case_index_of(std::size_t case_index) {
  return case_index == NO_SLOT ? std::nullopt : std::optional(case_index);
}

void write_error(const GuardState& state, std::string_view first, std::string_view second = {},
                 std::string_view third = {}) noexcept {
  platform::write_in_handler(state.error_file, first);
  platform::write_in_handler(state.error_file, second);
  platform::write_in_handler(state.error_file, third);
}

void write_line(const GuardState& state, LinePieces line, std::string_view middle) noexcept {
  write_error(state, line.before, middle, line.after);
}

// An interrupt ends the process as its signal would have, so that a parent sees what it sent;
// every other ending with the failure status.
[[noreturn]] void end_process(const GuardState& state, EndingKind kind) noexcept {
  if (kind == EndingKind::interrupt) {
    platform::end_as_interrupted(state.event.code);
  }
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

[[noreturn]] void end_with_line(const GuardState& state, LinePieces line, std::string_view middle,
                                EndingKind kind = EndingKind::crash) noexcept {
  write_line(state, line, middle);
  end_process(state, kind);
}

// Before an ending that leaves the reports incomplete: what the run's report stream holds goes
// out first, so that no report byte is lost. Only where no other thread can be writing them.
void write_out_held_reports(const GuardState& state) noexcept {
  if (state.held_reports != nullptr) {
    state.held_reports->write_out_held_in_handler();
  }
}

std::size_t started_by_of_this_thread() noexcept {
  return platform::case_that_started_this_thread().value_or(NO_SLOT);
}

// An ending on a thread other than the first one's: told to the completion while it lets the
// cases beside the first finish, so that it is not waited for in vain. Noted also before the
// completion has begun to wait: a second crash within a moment of the first comes while the
// runner's thread is still on its way to the completion. Async-signal-safe.
void note_later_ending(GuardState& state, EndingKind kind, std::string_view description,
                       std::size_t case_index) noexcept {
  const std::size_t index = state.later_count.fetch_add(1);
  if (index >= GuardState::LATER_ENDINGS) {
    return;
  }
  GuardState::Later& entry = state.later[index];
  entry.kind = kind;
  entry.case_index = case_index;
  entry.started_by = started_by_of_this_thread();
  entry.length = description.copy(entry.description, sizeof entry.description);
  entry.ready.store(true);
}

// Another thread completes the reports and ends the process; should it not manage in time, the
// process ends here.
[[noreturn]] void wait_for_the_reports_then_end(const GuardState& state) noexcept {
  for (unsigned waited = 0; waited < REPORT_PATIENCE_MS || state.continuing.load();
       waited += PATIENCE_STEP_MS) {
    platform::pause_in_handler(PATIENCE_STEP_MS);
  }
  write_error(state, REPORTS_NOT_COMPLETED_IN_TIME);
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

// Completes the reports through the run's completion and ends the process. Allocates nothing
// before the completion runs, and when the completion fails (for want of memory, say), what
// the reports hold still goes out before the error line.
[[noreturn]] void complete_and_end(GuardState& state, EndingKind kind, std::string_view description,
                                   std::optional<std::size_t> case_index,
                                   const ChunkedBytes* output, std::size_t started_by) noexcept {
  set_this_thread_role(ThreadRole::completing);
  // What a case left in C's buffers belongs to its output. After a signal the stopped thread
  // may hold a stream's lock, so a held stream is left alone then.
  platform::flush_c_output(kind == EndingKind::exit);
  // Held until the process has ended: the runner's thread, which may have a result in hand,
  // must not report it after the run's end.
  state.reports.lock();
  if (state.reports_written) {
    end_with_line(state, ending_after_the_run(kind), description, kind);
  }
  if (!state.complete) {
    // An error is ending the run and takes the reports with it.
    end_with_line(state, ending_without_reports(kind), description, kind);
  }
  try {
    const RunEnding ending{.kind = kind,
                           .description = std::string(description),
                           .case_index = case_index,
                           .output = output,
                           .started_by = case_index_of(started_by)};
    state.complete(ending, *state.errors);
    if (const std::uint32_t code = state.interrupt_while_continuing.load(); code != 0) {
      platform::end_as_interrupted(code - 1);
    }
  } catch (const IoError& error) {
    write_line(state, IO_ERROR_LINE, error.description);
  } catch (const std::exception& error) {
    // The reports as far as they got; an event cut short shows as such.
    write_out_held_reports(state);
    write_line(state, COMPLETION_FAILED, error.what());
  } catch (...) {
    write_out_held_reports(state);
    write_error(state, COMPLETION_FAILED_WITHOUT_TEXT);
  }
  // Not on a signal's stack here: the folder of testrun::temp_dir() goes, as at a normal end.
  remove_fresh_temp_dir();
  end_process(state, kind);
}

// On the runner's thread, once a crash or an interrupt has been recorded.
[[noreturn]] void complete_recorded_crash_and_end(GuardState& state) noexcept {
  if (state.event.kind == platform::FatalKind::interrupt) {
    complete_and_end(state, EndingKind::interrupt, platform::interrupt_name(state.event.code),
                     std::nullopt, nullptr);
  }
  char buffer[80];
  complete_and_end(state, EndingKind::crash, platform::crash_name(state.event, buffer),
                   case_index_of(state.crashed_case_index), state.crashed_output,
                   state.crashed_started_by);
}

void end_if_crash_recorded(GuardState& state) noexcept {
  if (state.phase.load() == ReportPhase::crash_recorded) {
    complete_recorded_crash_and_end(state);
  }
}

// On the runner's thread, not holding the report lock, when another ending came first: one
// recorded for this thread is completed here (its handler may not have recorded it yet), one
// that completes on its own thread is waited for.
[[noreturn]] void hold_off_for_the_other_ending(GuardState& state) noexcept {
  for (unsigned waited = 0; waited < REPORT_PATIENCE_MS || state.continuing.load();
       waited += PATIENCE_STEP_MS) {
    end_if_crash_recorded(state);
    platform::pause_in_handler(PATIENCE_STEP_MS);
  }
  write_error(state, REPORTS_NOT_COMPLETED_IN_TIME);
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

// A crash once the guard is gone, while the process ends after its run (a thread a case left
// behind, a static destructor): the reports stand as they were left, and the crash gets its
// line and the failure status rather than the signal's silent end.
void end_if_the_run_is_over(const platform::FatalEvent& event) noexcept {
  GuardState* const state = guard_state.load();
  if (state == nullptr || !state->run_over.load() || state->process != platform::process_id() ||
      event.kind == platform::FatalKind::thread_ended) {
    return;
  }
  char buffer[80];
  const std::string_view name = platform::crash_name(event, buffer);
  if (state->ending.exchange(true)) {
    wait_for_the_reports_then_end(*state);  // another thread's line ends the process
  }
  end_with_line(*state,
                state->phase.load() == ReportPhase::written
                    ? ending_after_the_run(EndingKind::crash)
                    : ending_without_reports(EndingKind::crash),
                name);
}

// Runs inside the signal handler or exception filter: only async-signal-safe work. Returns only
// to leave the event to the platform.
void on_crash(const platform::FatalEvent& event) {
  GuardState* const state = armed_state();
  if (state == nullptr) {
    end_if_the_run_is_over(event);
    return;  // no run in progress
  }
  const bool thread_ended = event.kind == platform::FatalKind::thread_ended;
  const auto* ended_thread = static_cast<const CaseThread*>(event.thread);
  if (thread_ended && ended_thread->case_index.load() == NO_SLOT) {
    return;  // a worker that was running no case
  }
  char buffer[80];
  const std::string_view name = platform::crash_name(event, buffer);
  const bool another_ending = state->ending.exchange(true);
  switch (
      ending_step(EndingSource::signal, this_thread_role(), another_ending, state->phase.load())) {
    case EndingStep::end_crashed_completing:
      end_with_line(*state, CRASHED_WHILE_COMPLETING, name);
    case EndingStep::wait_for_the_other:
      note_later_ending(*state, EndingKind::crash, name,
                        thread_ended ? ended_thread->case_index.load() : this_thread_case());
      wait_for_the_reports_then_end(*state);
    case EndingStep::end_after_the_run:
      end_with_line(*state, ending_after_the_run(EndingKind::crash), name);
    case EndingStep::end_mid_event:
      write_out_held_reports(*state);
      end_with_line(*state, ending_without_reports(EndingKind::crash), name);
    case EndingStep::end_runner_crashed:
      // The report lock free means the runner's thread was not writing them, and now cannot.
      if (state->reports.try_lock()) {
        write_out_held_reports(*state);
      }
      end_with_line(*state, RUNNER_CRASHED_IN_ITS_CASE, name);
    case EndingStep::record_for_the_runner:
      break;
    case EndingStep::leave_to_platform:
    case EndingStep::complete_here:
      return;
  }
  state->event = event;
  // Told on another thread when its thread ended: the case's own thread and output are gone.
  state->crashed_case_index = thread_ended ? ended_thread->case_index.load() : this_thread_case();
  state->crashed_started_by = thread_ended ? NO_SLOT : started_by_of_this_thread();
  state->crashed_output = thread_ended ? nullptr : current_capture_target();
  ReportPhase phase = ReportPhase::being_written;
  if (state->phase.compare_exchange_strong(phase, ReportPhase::crash_recorded)) {
    wait_for_the_reports_then_end(*state);
  }
  // The reports were written meanwhile.
  end_with_line(*state, ending_after_the_run(EndingKind::crash), name);
}

// An interrupt from outside, inside its signal handler on any thread (POSIX) or on a thread of
// its own (Windows): only async-signal-safe work. The first is recorded for the runner's
// thread, which completes the reports as it does after a crash and then ends the process as
// the interrupt would have; the handler returns, as it may have interrupted that very thread.
// One that comes while the run is already ending (a second interrupt, say) or after its reports
// are written ends the process at once.
void on_interrupt(const platform::FatalEvent& event) {
  GuardState* const state = armed_state();
  if (state != nullptr && state->continuing.load()) {
    std::uint32_t none = 0;
    if (!state->interrupt_while_continuing.compare_exchange_strong(none, event.code + 1)) {
      platform::end_as_interrupted(event.code);  // a second interrupt
    }
    return;
  }
  if (state == nullptr || state->ending.exchange(true)) {
    platform::end_as_interrupted(event.code);  // a copy a case forked, or a second interrupt
  }
  if (state->phase.load() != ReportPhase::being_written) {
    platform::end_as_interrupted(event.code);
  }
  state->event = event;
  state->crashed_case_index = NO_SLOT;
  state->crashed_started_by = NO_SLOT;
  state->crashed_output = nullptr;
  ReportPhase phase = ReportPhase::being_written;
  if (!state->phase.compare_exchange_strong(phase, ReportPhase::crash_recorded)) {
    platform::end_as_interrupted(event.code);  // the reports were written meanwhile
  }
}

// An ending that is not a signal, on the thread where it happened: it completes the reports
// itself. Returns when no run is in progress.
void end_on_this_thread(EndingKind kind, std::string_view description) noexcept {
  GuardState* const state = armed_state();
  if (state == nullptr) {
    return;
  }
  const bool another_ending = state->ending.exchange(true);
  switch (ending_step(EndingSource::own_thread, this_thread_role(), another_ending,
                      state->phase.load())) {
    case EndingStep::wait_for_the_other:
      note_later_ending(*state, kind, description, this_thread_case());
      wait_for_the_reports_then_end(*state);
    case EndingStep::end_mid_event:
      write_out_held_reports(*state);
      end_with_line(*state, ending_without_reports(kind), description);
    case EndingStep::complete_here:
      complete_and_end(*state, kind, description, case_index_of(this_thread_case()),
                       current_capture_target(), started_by_of_this_thread());
    case EndingStep::leave_to_platform:
    case EndingStep::end_crashed_completing:
    case EndingStep::end_after_the_run:
    case EndingStep::end_runner_crashed:
    case EndingStep::record_for_the_runner:
      return;
  }
}

// Writes the decimal digits of value before end; returns where they start.
char* decimal_before(char* end, int value) noexcept {
  const bool negative = value < 0;
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    *--end = '-';
  }
  return end;
}

void on_process_exit(const platform::FatalEvent& event) {
  if (!event.status_known) {
    end_on_this_thread(EndingKind::exit, event.kind == platform::FatalKind::quick_exit
                                             ? "quick_exit, exit status not known"
                                             : "exit status not known");
    return;
  }
  // Built in place: the process may have no memory left to build it in.
  constexpr std::string_view PREFIX = "exit status ";
  char text[PREFIX.size() + 16];
  char* const end = text + sizeof text;
  char* const digits = decimal_before(end, event.status);
  char* const start = digits - PREFIX.size();
  PREFIX.copy(start, PREFIX.size());
  end_on_this_thread(EndingKind::exit,
                     std::string_view(start, static_cast<std::size_t>(end - start)));
}

[[noreturn]] void on_terminate() {
  try {
    end_on_this_thread(EndingKind::crash, terminate_description());
  } catch (...) {
    // No memory to describe it: the plain account, which needs none.
    end_on_this_thread(EndingKind::crash, "std::terminate called");
  }
  if (previous_terminate != nullptr) {
    previous_terminate();
  }
  std::abort();
}

void install_ending_handlers() {
  platform::tell_current_case_by([]() noexcept { return this_thread_case(); });
  platform::install_crash_handlers(on_crash);
  platform::watch_process_exits(on_process_exit);
  platform::install_interrupt_handlers(on_interrupt);
  previous_terminate = std::set_terminate(on_terminate);
}

void remove_ending_handlers() {
  std::set_terminate(previous_terminate);
  platform::remove_interrupt_handlers();
}

}  // namespace testrun::guard
