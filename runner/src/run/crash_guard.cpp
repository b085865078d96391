#include "run/crash_guard.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "capture/capture.hpp"
#include "platform/fatal_events.hpp"

namespace testrun {

namespace {

constexpr int FAILURE_EXIT_STATUS = 101;
constexpr std::size_t NO_SLOT = SIZE_MAX;
// How long a thread stopped by a crash waits for the reports before it ends the process itself.
constexpr unsigned REPORT_PATIENCE_MS = 30'000;
constexpr unsigned PATIENCE_STEP_MS = 10;

// Where the run's reports stand, for a crash on another thread than the runner's.
enum class ReportPhase {
  // The runner's thread completes the reports after a crash, when it next looks
  // (CrashGuard::complete_recorded_crash).
  being_written,
  // A crash handler has recorded its crash for the runner's thread.
  crash_recorded,
  // Every report is written: a crash ends the process at once, with its error line.
  written,
};

// Shared by the handlers and the guard. Made once and never destroyed: a handler may run while
// the process is ending.
struct GuardState {
  std::mutex reports;      // the report lock
  RunCompletion complete;  // under the report lock; empty once the reports are written
  std::atomic<bool> armed{false};
  std::atomic<bool> ending{false};  // a thread is completing the reports or ending the process
  // Moved on from being_written by whichever comes first, a crash handler or the runner's
  // thread once its reports are written, so that a crash is never left to nobody.
  std::atomic<ReportPhase> phase{ReportPhase::being_written};
  bool reports_written = false;  // under the report lock
  std::uint64_t process = 0;     // the run's process; a child forked by a case is left alone
  platform::NativeFile error_file = -1;
  std::unique_ptr<OutputStream> errors;
  const HeldOutput* held_reports = nullptr;
  // Recorded by a crash handler for the runner's thread.
  platform::FatalEvent event;
  std::size_t crashed_slot = NO_SLOT;
  const ChunkedBytes* crashed_output = nullptr;
};

std::atomic<GuardState*> guard_state{nullptr};

// What another thread may learn of a worker thread once it has ended abruptly.
struct CaseThread {
  std::atomic<std::size_t> slot{NO_SLOT};
};

thread_local std::size_t current_slot = NO_SLOT;
thread_local CaseThread* case_thread = nullptr;
thread_local bool holds_reports = false;
thread_local bool is_runner_thread = false;  // the thread that completes a recorded crash
thread_local bool completing_reports = false;

GuardState& state() {
  GuardState* existing = guard_state.load();
  if (existing == nullptr) {
    existing = new GuardState;
    guard_state.store(existing);
  }
  return *existing;
}

void write_error(const GuardState& state, std::string_view first, std::string_view second = {},
                 std::string_view third = {}) noexcept {
  platform::write_in_handler(state.error_file, first);
  platform::write_in_handler(state.error_file, second);
  platform::write_in_handler(state.error_file, third);
}

// Before an ending that leaves the reports incomplete: what the run's report stream holds goes
// out first, so that no report byte is lost. Only where no other thread can be writing them.
void show_held_reports(const GuardState& state) noexcept {
  if (state.held_reports != nullptr) {
    state.held_reports->show_in_handler();
  }
}

// Another thread completes the reports and ends the process; should it not manage in time, the
// process ends here.
[[noreturn]] void wait_for_the_reports(const GuardState& state) noexcept {
  for (unsigned waited = 0; waited < REPORT_PATIENCE_MS; waited += PATIENCE_STEP_MS) {
    platform::pause_in_handler(PATIENCE_STEP_MS);
  }
  write_error(state, "error: the test runner could not complete its reports in time\n");
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

// The error line of an ending after the run's reports were written, without allocating.
void write_ending_after_the_run(const GuardState& state, RunEnding::Kind kind,
                                std::string_view description) noexcept {
  if (kind == RunEnding::Kind::exit) {
    write_error(state, "error: the process was ended (", description, ") after the run finished\n");
  } else {
    write_error(state, "error: the process crashed after the run finished: ", description, "\n");
  }
}

// The error line of an ending whose reports cannot be completed, without allocating.
void write_ending_without_reports(const GuardState& state, RunEnding::Kind kind,
                                  std::string_view description) noexcept {
  if (kind == RunEnding::Kind::exit) {
    write_error(state, "error: the process was ended (", description,
                ") before the run finished\n");
  } else {
    write_error(state, "error: the test runner crashed: ", description, "\n");
  }
}

// Completes the reports through the run's completion and ends the process. Allocates nothing
// before the completion runs, and when the completion fails (for want of memory, say), what
// the reports hold still goes out before the error line.
[[noreturn]] void complete_and_end(GuardState& state, RunEnding::Kind kind,
                                   std::string_view description, std::optional<std::size_t> slot,
                                   const ChunkedBytes* output) noexcept {
  completing_reports = true;
  // What a case left in C's buffers belongs to its output. After a signal the stopped thread
  // may hold a stream's lock, so a held stream is left alone then.
  platform::flush_c_output(kind == RunEnding::Kind::exit);
  // Held until the process has ended: the runner's thread, which may have a result in hand,
  // must not report it after the run's end.
  state.reports.lock();
  if (state.reports_written) {
    write_ending_after_the_run(state, kind, description);
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  if (!state.complete) {
    // An error is ending the run and takes the reports with it.
    write_ending_without_reports(state, kind, description);
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  try {
    const RunEnding ending{
        .kind = kind, .description = std::string(description), .slot = slot, .output = output};
    state.complete(ending, *state.errors);
  } catch (const IoError& error) {
    write_error(state, "error: io error when listing tests: ", error.description, "\n");
  } catch (const std::exception& error) {
    // The reports as far as they got; an event cut short shows as such.
    show_held_reports(state);
    write_error(state, "error: ", error.what(), "\n");
  } catch (...) {
    show_held_reports(state);
    write_error(state, "error: the test runner failed while completing its reports\n");
  }
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

// The guard of the run in progress in this process, if any.
GuardState* armed_state() noexcept {
  GuardState* const state = guard_state.load();
  if (state == nullptr || !state->armed.load() || state->process != platform::process_id()) {
    return nullptr;
  }
  return state;
}

// Runs inside the signal handler or exception filter: only async-signal-safe work.
void on_crash(const platform::FatalEvent& event) {
  GuardState* const state = armed_state();
  if (state == nullptr) {
    return;  // no run in progress: the platform's default action
  }
  if (event.kind == platform::FatalKind::thread_ended &&
      static_cast<const CaseThread*>(event.thread)->slot.load() == NO_SLOT) {
    return;  // a worker that was running no case
  }
  char buffer[80];
  const std::string_view name = platform::crash_name(event, buffer);
  if (completing_reports) {
    write_error(*state, "error: the test runner crashed while completing its reports: ", name,
                "\n");
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  if (state->ending.exchange(true)) {
    wait_for_the_reports(*state);
  }
  if (state->phase.load() == ReportPhase::written) {
    // Every report is out already (a thread a case left behind, say, crashed as the run's
    // threads ended): nothing is left to complete.
    write_ending_after_the_run(*state, RunEnding::Kind::crash, name);
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  if (holds_reports) {
    // The reports are in the middle of an event; they cannot be completed.
    show_held_reports(*state);
    write_error(*state, "error: the test runner crashed: ", name, "\n");
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  if (is_runner_thread) {
    // The runner's own thread crashed in a case it ran itself: nobody is left to complete the
    // reports. The report lock free means it was not writing them, and now cannot.
    if (state->reports.try_lock()) {
      show_held_reports(*state);
    }
    write_error(*state, "error: the process crashed: ", name,
                "; the reports could not be completed\n");
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  state->event = event;
  state->crashed_slot = current_slot;
  state->crashed_output = current_capture_target();
  if (event.kind == platform::FatalKind::thread_ended) {
    // Told on another thread; the case's own thread and its output are gone.
    state->crashed_slot = static_cast<const CaseThread*>(event.thread)->slot.load();
    state->crashed_output = nullptr;
  }
  ReportPhase phase = ReportPhase::being_written;
  if (state->phase.compare_exchange_strong(phase, ReportPhase::crash_recorded)) {
    wait_for_the_reports(*state);
  }
  // The reports were written meanwhile.
  write_ending_after_the_run(*state, RunEnding::Kind::crash, name);
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

std::optional<std::size_t> slot_of(std::size_t slot) {
  return slot == NO_SLOT ? std::nullopt : std::optional(slot);
}

// An ending that is not a signal, on the thread where it happened: it completes the reports
// itself. Returns when no run is in progress.
void end_on_this_thread(RunEnding::Kind kind, std::string_view description) noexcept {
  GuardState* const state = armed_state();
  if (state == nullptr || completing_reports) {
    return;
  }
  if (state->ending.exchange(true)) {
    wait_for_the_reports(*state);
  }
  if (holds_reports) {
    // The reports are in the middle of an event; they cannot be completed.
    show_held_reports(*state);
    write_ending_without_reports(*state, kind, description);
    platform::end_process_now(FAILURE_EXIT_STATUS);
  }
  complete_and_end(*state, kind, description, slot_of(current_slot), current_capture_target());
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
    end_on_this_thread(RunEnding::Kind::exit, event.kind == platform::FatalKind::quick_exit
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
  end_on_this_thread(RunEnding::Kind::exit,
                     std::string_view(start, static_cast<std::size_t>(end - start)));
}

std::string terminate_description() {
  std::string text = "std::terminate called";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      text += " after an uncaught exception: ";
      text += error.what();
    } catch (...) {
      text += " after an uncaught exception that is not a std::exception";
    }
  }
  return text;
}

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
  try {
    end_on_this_thread(RunEnding::Kind::crash, terminate_description());
  } catch (...) {
    // No memory to describe it: the plain account, which needs none.
    end_on_this_thread(RunEnding::Kind::crash, "std::terminate called");
  }
  if (previous_terminate != nullptr) {
    previous_terminate();
  }
  std::abort();
}

std::string quoted_names(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) {
      text += ", ";
    }
    text += "`";
    text += name;
    text += "`";
  }
  return text;
}

}  // namespace

CrashGuard::CrashGuard(RunCompletion complete, platform::NativeFile error_output,
                       const HeldOutput* held_reports) {
  GuardState& shared = state();
  if (shared.armed.load() || shared.ending.load()) {
    return;
  }
  shared.process = platform::process_id();
  shared.error_file = error_output;
  shared.errors = open_native_output(error_output);
  shared.held_reports = held_reports;
  shared.phase.store(ReportPhase::being_written);
  is_runner_thread = true;
  active_ = true;
  {
    std::lock_guard lock(shared.reports);
    shared.complete = std::move(complete);
    shared.reports_written = false;
  }
  shared.armed.store(true);
  platform::install_crash_handlers(on_crash);
  platform::watch_process_exits(on_process_exit);
  previous_terminate = std::set_terminate(on_terminate);
}

CrashGuard::~CrashGuard() {
  if (!active_) {
    return;
  }
  GuardState& shared = state();
  {
    std::lock_guard lock(shared.reports);
    shared.complete = nullptr;
    shared.held_reports = nullptr;
    shared.armed.store(false);
  }
  // A crash recorded while an error ended the run ends the process here, with its error line.
  complete_recorded_crash();
  is_runner_thread = false;
  std::set_terminate(previous_terminate);
  platform::remove_crash_handlers();
}

void CrashGuard::complete_recorded_crash() noexcept {
  if (!active_) {
    return;
  }
  GuardState& shared = state();
  if (shared.phase.load() != ReportPhase::crash_recorded) {
    return;
  }
  char buffer[80];
  complete_and_end(shared, RunEnding::Kind::crash, platform::crash_name(shared.event, buffer),
                   slot_of(shared.crashed_slot), shared.crashed_output);
}

bool CrashGuard::crash_recorded() const {
  return active_ && state().phase.load() == ReportPhase::crash_recorded;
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
    complete_recorded_crash();
  }
}

CrashGuard::Hold::Hold(const CrashGuard* guard) : active_(guard != nullptr && guard->active_) {
  acquire();
}

CrashGuard::Hold::~Hold() {
  release();
}

void CrashGuard::Hold::acquire() {
  if (active_ && !held_) {
    state().reports.lock();
    held_ = true;
    holds_reports = true;
  }
}

void CrashGuard::Hold::release() {
  if (held_) {
    holds_reports = false;
    held_ = false;
    state().reports.unlock();
  }
}

void prepare_case_thread() {
  platform::prepare_thread_for_crashes();
  platform::remember_case_thread_stack();
  if (case_thread == nullptr) {
    case_thread = new CaseThread;
    platform::watch_thread(case_thread);
  }
}

void prepare_runner_thread_for_case() {
  platform::prepare_thread_for_crashes();
  platform::remember_case_thread_stack();
}

void finish_case_thread() noexcept {
  platform::unwatch_thread();
  delete case_thread;
  case_thread = nullptr;
}

void mark_current_case(std::size_t slot) noexcept {
  current_slot = slot;
  if (case_thread != nullptr) {
    case_thread->slot.store(slot, std::memory_order_relaxed);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void clear_current_case() noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  current_slot = NO_SLOT;
  if (case_thread != nullptr) {
    case_thread->slot.store(NO_SLOT, std::memory_order_relaxed);
  }
}

std::string ending_error_line(const RunEnding& ending, std::optional<std::string_view> culprit,
                              const std::vector<std::string_view>& running) {
  std::string line = "error: ";
  if (ending.kind == RunEnding::Kind::exit) {
    if (culprit.has_value()) {
      line += "test `" + std::string(*culprit) + "` ended the process (" + ending.description +
              ") before the run finished";
    } else {
      line += "the process was ended (" + ending.description + ") before the run finished";
      if (!running.empty()) {
        line += ", while " + quoted_names(running) + (running.size() == 1 ? " was" : " were") +
                " running";
      }
    }
  } else if (culprit.has_value()) {
    line += "test `" + std::string(*culprit) + "` crashed: " + ending.description;
  } else if (!running.empty()) {
    line += "the process crashed while " + quoted_names(running) +
            (running.size() == 1 ? " was" : " were") + " running: " + ending.description;
  } else {
    // A thread of no case (one a case left behind, say) while none ran: nobody to blame.
    line += "the process crashed while no test was running: " + ending.description;
  }
  return line + "\n";
}

std::string ending_case_message(const RunEnding& ending, std::optional<std::string_view> culprit,
                                bool is_culprit) {
  const bool exit = ending.kind == RunEnding::Kind::exit;
  if (is_culprit) {
    return exit ? "the test ended the process (" + ending.description + ")"
                : "the test crashed: " + ending.description;
  }
  if (culprit.has_value()) {
    return "the test did not finish: test `" + std::string(*culprit) +
           (exit ? "` ended the process meanwhile" : "` crashed meanwhile");
  }
  return exit ? "the process was ended (" + ending.description + ") while the test was running"
              : "the process crashed while the test was running: " + ending.description;
}

}  // namespace testrun
