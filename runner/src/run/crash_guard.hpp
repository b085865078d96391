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
// rule of run/ending_steps.hpp; the texts are in reports/ending_texts.hpp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standard_streams.hpp"
#include "reports/ending_texts.hpp"
#include "reports/held_output.hpp"
#include "reports/output.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// What ended a run before it finished.
struct RunEnding {
  EndingKind kind = EndingKind::crash;
  // crash: what happened ("segmentation fault (SIGSEGV)"); exit: "exit status 3", or what is
  // known of the status.
  std::string description;
  // The case whose own thread it happened on, when it happened on one.
  std::optional<std::size_t> slot;
  // That thread's captured output; it stays as it is, since its thread is stopped.
  const ChunkedBytes* output = nullptr;
  // For a thread that runs no case: the case that started it, where the platform knows.
  std::optional<std::size_t> started_by = std::nullopt;
};

// A crash or an exit on another thread while the completion lets the cases beside the first
// ending finish: that thread stops where it is, as the first one did, and the completion
// learns of it here.
struct LaterEnding {
  EndingKind kind = EndingKind::crash;
  std::string description;
  std::optional<std::size_t> slot;
  std::optional<std::size_t> started_by;
};

// Completes the run's reports after an ending; called at most once, with the report lock held:
// on the runner's thread after a crash elsewhere, on the ending's own thread after an exit or
// std::terminate. errors is the original standard error.
using RunCompletion = std::function<void(const RunEnding& ending, OutputStream& errors)>;

class CrashGuard {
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
  ~CrashGuard();

  // The report lock, for the runner's thread: held while it reports, let go while it waits.
  class Hold {
   public:
    explicit Hold(const CrashGuard* guard);  // acquires, unless guard is null or inert
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    void acquire();
    void release();

   private:
    bool active_ = false;
    bool held_ = false;
  };

  // A crash on another thread is recorded by its handler, which then waits; the runner's
  // thread completes the reports. It looks whenever it wakes, and when one is recorded it lets
  // go of the report lock and calls complete_crash_and_end, which completes the reports and
  // ends the process.
  bool crash_recorded() const;
  // Whether this guard watches the run (it is inert inside a run another guard watches).
  bool armed() const { return active_; }
  [[noreturn]] void complete_crash_and_end() noexcept;

  // A case ran past its time limit (limit: "2s", say): the reports are completed with it as the
  // culprit, and the process ends with status 101. When another ending came first, that one
  // is completed instead. Call it on the runner's thread without holding the report lock.
  [[noreturn]] void complete_timeout_and_end(std::size_t slot, std::string_view limit) noexcept;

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

  // Tells the guard that every report of the run is written and flushed: a crash recorded
  // meanwhile ends the process here, and an ending from now on only writes its error line and
  // ends the process. Call it without holding the report lock. The guard stays armed until it
  // is destroyed, so that the run's threads can end under it.
  void mark_reports_written() noexcept;

 private:
  bool active_ = false;
};

// Readies a worker thread for the cases it will run: room to handle a crash of its own stack,
// and a watch on the thread ending abruptly where the system may end it so. Call
// finish_case_thread on the same thread before it returns.
void prepare_case_thread();
void finish_case_thread() noexcept;

// Readies the runner's own thread for a case it runs because the system refused a worker, as
// prepare_case_thread does a worker; the thread runs no case otherwise, so it is readied only
// then.
void prepare_runner_thread_for_case();

// Marks the calling thread as running the case in slot, for the crash reports; only the cases
// of a guarded run are marked.
void mark_current_case(std::size_t slot) noexcept;
void clear_current_case() noexcept;

}  // namespace testrun
