// The crash guard's state, shared by its handlers (ending_handlers.cpp) and the guard itself
// (crash_guard.cpp), and the steps of an ending both take.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "output/held_output.hpp"
#include "output/output_stream.hpp"
#include "platform/fatal_events.hpp"
#include "platform/standard_streams.hpp"
#include "recovery/ending_steps.hpp"
#include "recovery/ending_texts.hpp"
#include "recovery/run_ending.hpp"
#include "run/case_thread.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun::guard {

constexpr std::size_t NO_SLOT = NO_CASE;
// How long a thread stopped by a crash waits for the reports before it ends the process itself.
constexpr unsigned REPORT_PATIENCE_MS = 30'000;
constexpr unsigned PATIENCE_STEP_MS = 10;

// Shared by the handlers and the guard. Made once and never destroyed: a handler may run while
// the process is ending.
struct GuardState {
  std::mutex reports;      // the report lock
  RunCompletion complete;  // under the report lock; empty once the reports are written
  std::atomic<bool> armed{false};
  std::atomic<bool> ending{false};  // a thread is completing the reports or ending the process
  std::atomic<ReportPhase> phase{ReportPhase::being_written};
  // The guard is gone, and the process may still crash as it ends: the handlers stay.
  std::atomic<bool> run_over{false};
  bool reports_written = false;  // under the report lock
  std::uint64_t process = 0;     // the run's process; a child forked by a case is left alone
  platform::NativeFile error_file = -1;
  std::unique_ptr<OutputStream> errors;
  const HeldOutput* held_reports = nullptr;
  // Recorded by a crash handler for the runner's thread.
  platform::FatalEvent event;
  std::size_t crashed_case_index = NO_SLOT;
  std::size_t crashed_started_by = NO_SLOT;
  const ChunkedBytes* crashed_output = nullptr;
  // The completion is running the rest of the run in child processes: it takes as long as
  // those cases do, and an interrupt is its to handle (the code of the first plus one, since
  // Ctrl-C's code is 0; 0 while none).
  std::atomic<bool> continuing{false};
  std::atomic<std::uint32_t> interrupt_while_continuing{0};
  // Endings on other threads meanwhile, each written by its own thread and then published.
  struct Later {
    std::atomic<bool> ready{false};
    EndingKind kind = EndingKind::crash;
    std::size_t case_index = NO_SLOT;
    std::size_t started_by = NO_SLOT;
    char description[96] = {};
    std::size_t length = 0;
  };
  static constexpr std::size_t LATER_ENDINGS = 64;
  Later later[LATER_ENDINGS];
  std::atomic<std::size_t> later_count{0};
  std::size_t later_taken = 0;  // by the completion
};

extern std::atomic<GuardState*> guard_state;

GuardState& state();
// The guard of the run in progress in this process, if any.
GuardState* armed_state() noexcept;
std::optional<std::size_t> case_index_of(std::size_t case_index);

// On the runner's thread: completes the reports after a crash or an interrupt recorded by a
// handler, when there is one, and ends the process.
void end_if_crash_recorded(GuardState& state) noexcept;
[[noreturn]] void complete_recorded_crash_and_end(GuardState& state) noexcept;
// On the runner's thread, not holding the report lock, when another ending came first.
[[noreturn]] void hold_off_for_the_other_ending(GuardState& state) noexcept;
// Completes the reports through the run's completion and ends the process.
[[noreturn]] void complete_and_end(GuardState& state, EndingKind kind, std::string_view description,
                                   std::optional<std::size_t> case_index,
                                   const ChunkedBytes* output,
                                   std::size_t started_by = NO_SLOT) noexcept;

// The handlers of crashes, exits, interrupts and std::terminate, installed and put back.
void install_ending_handlers();
void remove_ending_handlers();

}  // namespace testrun::guard
