// Readiness for the ways a run can end without finishing: a crash (a fatal signal, an
// unhandled exception on Windows, std::terminate), an exit from inside a case (exit,
// quick_exit), an interrupt from outside (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break or the
// console closing on Windows) or a case past its time limit. Everything the handlers need is
// prepared once, when the run starts: the handlers, the alternate signal stacks, the error stream.
// During the run a case costs no more than marking its thread.
//
// When a crash signal arrives, its handler only records it and blocks. The runner's thread
// looks for a recorded crash whenever it wakes, at least every few milliseconds while cases
// run; it then takes the report lock, completes the reports through the run's completion
// routine and ends the process with status 101. std::terminate and an exit are not signals:
// their own thread does the same. An interrupt is recorded like a crash; its handler returns, and
// once the reports are complete the process ends as the interrupt would have ended it; a second
// interrupt ends it at once. A time limit is the runner's own thread's finding: it completes
// the reports itself. Once every report is written (mark_reports_written), there
// is nothing left to complete: an ending, such as a crash of a thread a case left behind as the
// run's threads end, writes its error line and ends the process with 101 at once. A second
// fault while the reports are completed ends the process at once with 101; so does a
// completion that has not ended the process within half a minute. An ending allocates nothing
// before the run's completion routine runs; when that fails (for want of memory, say), what
// the reports hold still goes out before the error line. Which of these a thread does is the
// rule of recovery/ending_steps.hpp; the texts are in recovery/ending_texts.hpp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/held_output.hpp"
#include "output/output_stream.hpp"
#include "platform/standard_streams.hpp"
#include "recovery/ending_texts.hpp"
#include "recovery/run_ending.hpp"
#include "run/ending_watch.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

class CrashGuard final : public EndingWatch {
 public:
  // Installs the handlers; call it on the runner's thread. Inert when another
  // guard is armed already (a run started by a case of a guarded run). held_reports, when
  // given, is the run's report stream: an ending that cannot complete the reports still
  // writes out what it holds.
  CrashGuard(RunCompletion complete, platform::NativeFile error_output,
             const HeldOutput* held_reports = nullptr);
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;
  // Disarms, ends the process for a crash recorded meanwhile, and puts the previous handlers
  // back. Call it without holding the report lock.
  ~CrashGuard() override;

  bool armed() const override { return active_; }
  void hold_reports() override;
  void release_reports() override;
  bool ending_recorded() const override;
  [[noreturn]] void complete_recorded_ending() noexcept override;
  // When another ending came first, that one is completed instead.
  [[noreturn]] void complete_timeout(std::size_t case_index,
                                     std::string_view limit) noexcept override;
  // A crash recorded meanwhile ends the process here, and an ending from now on only writes
  // its error line and ends the process. The guard stays armed until it is destroyed, so that
  // the run's threads can end under it.
  void reports_written() noexcept override;

  // Called by the completion once it goes on with the rest of the run in child processes: from
  // then on it has no time limit, and an interrupt is recorded for it to ask about (a second
  // one ends the process at once); once the completion returns, the process ends as that
  // interrupt would have ended it.
  static void continue_in_children() noexcept;
  // The endings met on other threads since the last call (also those met before the completion
  // began to wait for the cases beside the first).
  static std::vector<LaterEnding> take_later_endings();
  // The name of that interrupt ("SIGTERM", "Ctrl-C"), once there was one.
  static std::optional<std::string_view> interrupt_while_continuing() noexcept;
  // Once the reports are complete: ends the process as that interrupt would have, if any.
  static void end_if_interrupted_while_continuing() noexcept;

 private:
  bool active_ = false;
  bool held_ = false;  // the report lock, by the runner's thread
};

}  // namespace testrun
