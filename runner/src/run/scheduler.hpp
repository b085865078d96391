// The scheduler: one run of cases on the runner's thread. It starts the selected cases on the
// worker threads (or on its own thread when the platform gives none), hands cases ahead, collects
// the results in the order the cases finish and keeps the run's timers: the long-run warning,
// the time limits, the thread names, the status line, the held reports and the pipe's reader.
// Every finished case goes to the result desk. After a crash, an exit or a case past its time
// limit the recovery above it (recovery/) takes over what is in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "capture/capture.hpp"
#include "cli/options.hpp"
#include "model/case_result.hpp"
#include "output/status_line.hpp"
#include "platform/standard_streams.hpp"
#include "run/case_runner.hpp"
#include "run/ending_watch.hpp"
#include "run/result_desk.hpp"
#include "run/selection.hpp"
#include "run/start_cursor.hpp"
#include "run/worker_pool.hpp"
#include "testrun/table.hpp"

namespace testrun {

class DescriptorCapture;

// What a guarded run does once a case has crashed, ended the process or run past its limit.
enum class AfterEnding {
  // The cases running beside it fail, the rest are not run.
  stop,
  // The rest of the run, the cases running beside it included, goes on in child processes.
  continue_in_children,
  // The run is itself a child's part: the cases running beside it are handed back.
  hand_back,
};

// What the program's own run adds around its cases; a run started inside a test has none.
struct RunGuards {
  // A crash or an exit from a case completes the reports and ends the process with status 101.
  bool crashes = false;
  // The capture of the standard descriptors, when the run captures output there.
  std::shared_ptr<DescriptorCapture> descriptors = nullptr;
  // Where the runner's own messages go while the run lasts (standard error as it was).
  platform::NativeFile error_output = platform::current_standard_error();
  // The status line on standard error's terminal, when it shows one: drawn while the run
  // waits, ended before the run's last reports and before an ending writes its error line.
  StatusLine* status = nullptr;
  AfterEnding after_ending = AfterEnding::stop;
  // continue_in_children: the standard output the children get (standard output as it was).
  platform::NativeFile child_output = platform::current_standard_output();
  // continue_in_children: told once the rest went on to the end of the run.
  std::function<void()> reached_its_end = nullptr;
  // hand_back: tells the parent which cases come back (true: the culprit was reported).
  std::function<void(bool culprit_reported)> hand_back = nullptr;
};

// The cases of a run in start order, with the seed that ordered them.
struct OrderedCases {
  // Shared with the worker threads, which may outlive the run under --fail-fast.
  std::shared_ptr<const Selection> tests;
  std::optional<std::uint64_t> seed;
};

// The selected cases of the registry in start order: shuffled when the options ask.
OrderedCases order_cases(const RunOptions& options, CaseList registry);

// A case that runs, as the scheduler watches it.
struct RunningCase {
  using Clock = std::chrono::steady_clock;
  std::size_t case_index = 0;
  Clock::time_point started;
  Clock::time_point warn_at;
  bool warned = false;
  // The case's time limit, and when it is reached.
  std::optional<std::chrono::microseconds> limit = std::nullopt;
  std::optional<Clock::time_point> limit_at = std::nullopt;
  // When its worker is due to be given the case's name, until it has been.
  std::optional<Clock::time_point> name_at = std::nullopt;
};

// What a run had going when an ending came, once the results in hand are reported.
struct InFlight {
  // Withdrawn cases whose start was reported: owed a result, but they never ran.
  std::vector<std::size_t> announced_unstarted;
  // Every case running, in the order they started; last a case on the runner's own thread.
  std::vector<RunningCase> running;
};

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  // watch: the guard of the program's own run, or none.
  Scheduler(const RunOptions& options, OrderedCases cases, Clock::time_point run_start,
            std::size_t workers, ResultDesk& desk, const RunGuards& guards, EndingWatch* watch);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  // Reports the run's start, runs every case and reports the end of the run.
  void run();

  // For the recovery after an ending, with the report lock held, on whichever thread completes
  // the run. From here no case starts in this process: the cases handed ahead and not taken are
  // withdrawn, the results in hand reported (with the starts before them), and the starts of
  // the cases the workers took reported.
  InFlight stop_for_ending();
  // Reports the results that came in since; returns their case indices.
  std::vector<std::size_t> report_finished_meanwhile();
  // Starts the reader of the captured descriptors' pipe now, if there is one and it has not
  // started: while the cases beside an ending finish, nothing else empties the pipe, and a case
  // that fills it would wait for ever.
  void start_the_pipe_reader();
  // Warns of the cases among entries that have run long.
  void warn_of_long_runs(std::span<RunningCase> entries, Clock::time_point now);
  // Where and when a case still running at an ending has run, until now, when spans are
  // recorded.
  std::optional<CaseSpan> span_until(const RunningCase& entry, Clock::time_point now) const;
  StartCursor& starts() { return starts_; }
  Clock::time_point run_start() const { return run_start_; }

 private:
  // Starts cases while the run has room for them: on a worker, or on this thread when the
  // platform gives no thread.
  void start_cases();
  void run_on_this_thread(std::size_t case_index, Clock::time_point started);
  void hand_ahead();
  // Reports one result whose start the run has reported meanwhile; false when none waits.
  bool report_an_early_result();
  // Waits for a result or the next deadline and reports what there is to report.
  void collect_results();
  struct Deadlines;
  Deadlines next_deadline();
  void start_reader_if_due(std::optional<Clock::time_point> due);
  void name_threads_of_long_cases(Clock::time_point now);
  void draw_status_if_due(Clock::time_point now);
  // Off the terminal before an ending takes over, which draws it again while the run goes on in
  // children and ends it before the summary.
  void erase_status();
  // A case starts running with its time limit, the case's own or else the run's; only the
  // program's own run, whose guard can end it, keeps one.
  RunningCase start_running(std::size_t case_index, Clock::time_point started) const;
  // Ends the run when a case on a worker has run past its limit: its thread cannot be stopped,
  // so the reports are completed with it as the culprit and the process ends.
  void end_if_past_time_limit(Clock::time_point now);
  // Hands a case a worker ran to the desk; true when --fail-fast ends the run here.
  bool report_finished(FinishedCase&& finished);
  // The one look for an ending that another thread's handler recorded: when there is one, the
  // reports are completed as they were left and the process ends.
  void end_if_ending_recorded();
  void finish();
  void hold_reports();
  void release_reports();

  const RunOptions& options_;
  const std::shared_ptr<const Selection> shared_tests_;
  const Selection& tests_;
  const std::optional<std::uint64_t> seed_;
  const Clock::time_point run_start_;
  const std::size_t workers_;
  ResultDesk& desk_;
  const RunGuards& guards_;
  EndingWatch* const watch_;
  const CaseSettings worker_settings_;
  // The workers may run ahead of the reports: a case may start, even finish, before the run
  // reports its start, as long as the reports read as if it had started when they say. Not
  // with --fail-fast, which must not start a case after a failure, nor without capture, where
  // a case's output must follow the report of its start; nor in a child's part of a run,
  // whose parent must know every case that may be running when the child dies without a word.
  const bool run_ahead_;

  StartCursor starts_;
  std::vector<RunningCase> running_;
  std::optional<RunningCase> running_here_;  // a case on the runner's own thread
  std::size_t next_handed_ = 0;              // the next case to hand to the workers
  std::vector<std::size_t> batch_;
  // Results of cases whose start the run has not reported yet: a worker takes its next case as
  // the one before ends, and may be held up before it hands that one's result back while other
  // workers finish more. They wait here until the run reports their start.
  std::vector<FinishedCase> finished_before_their_start_;
  // --fail-fast ended the run at a failure.
  bool stopped_at_a_failure_ = false;
  std::optional<Clock::time_point> reader_refused_at_;

  // Without capture the streams stay as a program without the runner has them, buffered the
  // same way; a case's output is flushed when it ends, before its result is reported.
  const std::unique_ptr<StreamCapture> capture_;
  WorkerPool pool_;
};

}  // namespace testrun
