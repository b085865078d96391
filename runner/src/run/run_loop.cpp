#include "run/run_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/internal_failure.hpp"
#include "capture/capture.hpp"
#include "capture/descriptor_capture.hpp"
#include "model/judgement.hpp"
#include "platform/platform.hpp"
#include "platform/started_threads.hpp"
#include "reports/ending_texts.hpp"
#include "reports/failure_report.hpp"
#include "run/case_runner.hpp"
#include "run/continuation.hpp"
#include "run/crash_guard.hpp"
#include "run/memory_set_aside.hpp"
#include "run/result_desk.hpp"
#include "run/selection.hpp"
#include "run/worker_pool.hpp"

// A case's outcome is handed to the main thread as the very last thing its worker does for
// it, so nothing of the case can still fail after it has reported success: the outcome
// "panicked after reporting success" cannot arise in this runner. A worker that ends
// abnormally at all (std::terminate) ends the whole process.

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto TIMEOUT_WARNING_AFTER = std::chrono::seconds(60);
// How long completing the reports after a crash waits for a lock another thread holds.
constexpr auto ENDING_PATIENCE = std::chrono::seconds(1);
// A crash on another thread waits for this thread to complete the reports; it looks at least
// this often while cases run.
constexpr auto LOOK_FOR_CRASHES_EVERY = std::chrono::milliseconds(5);
// The pipe of the captured descriptors gets its reader thread once a case has run this long;
// until then the edges of cases empty it, and a case that writes more than it holds waits.
constexpr auto START_READER_AFTER = std::chrono::milliseconds(2);
// How often the completion looks at the cases beside an ending while they finish.
constexpr auto LOOK_BESIDE_AN_ENDING_EVERY = std::chrono::milliseconds(1);
// Where workers do not take each case's name as it starts, the runner's thread gives a worker
// its case's name once the case has run this long.
constexpr auto NAME_THREAD_AFTER = std::chrono::milliseconds(20);

// A JUnit document, printed or in its own file, gives every case its time whether or not the
// console shows times; without one, and without time reporting, no case reads the clock.
bool writes_case_times(const RunOptions& options) {
  return options.time_options.has_value() || options.format == OutputFormat::junit ||
         options.xml_output_file.has_value();
}

// The case an ending on a thread is put on, of those `candidate` takes: the case that ran on
// that thread, else the case that started the thread.
template <typename Candidate>
std::optional<std::size_t> blamed_case(std::optional<std::size_t> slot,
                                       std::optional<std::size_t> started_by,
                                       const Candidate& candidate) {
  if (slot.has_value() && candidate(*slot)) {
    return slot;
  }
  if (started_by.has_value() && candidate(*started_by)) {
    return started_by;
  }
  return std::nullopt;
}

// The error line of a crash or an exit put on no case: the case that started its thread, once
// that case had finished, where the platform tells; else the cases running then.
std::string unblamed_ending_line(EndingKind kind, std::string_view description,
                                 std::optional<std::string_view> starter,
                                 const std::vector<std::string_view>& running) {
  return starter.has_value() ? ending_error_line_after_its_starter(kind, description, *starter)
                             : ending_error_line(kind, description, std::nullopt, running);
}

struct RunningCase {
  std::size_t slot = 0;
  Clock::time_point started;
  Clock::time_point warn_at;
  bool warned = false;
  // The case's time limit, and when it is reached.
  std::optional<std::chrono::microseconds> limit = std::nullopt;
  std::optional<Clock::time_point> limit_at = std::nullopt;
  // When its worker is due to be given the case's name, until it has been.
  std::optional<Clock::time_point> name_at = std::nullopt;
};

OrderedCases order_cases(const RunOptions& options, CaseList registry) {
  Selection selected = select_tests(options, registry);
  const std::optional<std::uint64_t> seed = run_shuffle_seed(options);
  if (seed.has_value()) {
    selected.tests = shuffle_tests(*seed, std::move(selected.tests));
  }
  return {std::make_shared<const Selection>(std::move(selected)), seed};
}

// When the runner's thread next has something to do while cases run.
struct Deadlines {
  std::optional<Clock::time_point> wake_at;  // the earliest of all
  std::optional<Clock::time_point> show;     // held reports are due
  std::optional<Clock::time_point> reader;   // the pipe's reader is due to start
};

// One run on the runner's thread: it starts the cases, collects and reports their results in
// the order they finish, and keeps the tally. Another thread touches this state only to
// complete the run after a crash or an exit, while it holds the report lock.
class RunLoop {
 public:
  RunLoop(const RunOptions& options, OrderedCases cases, std::size_t filtered_out,
          Clock::time_point run_start, std::size_t workers, Reporter& reporter,
          OutputStream* log_file, HeldOutput* held_reports, const RunGuards& guards);
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Runs every case and reports the end of the run; returns the run's verdict.
  RunVerdict run();

 private:
  bool runs_on_a_worker(const TestDescriptor& test) const {
    return !test.ignore && (options_.run_tests || is_benchmark(test));
  }
  // Starts cases while the run has room for them: on a worker, or on this thread when the
  // platform gives no thread.
  void start_cases();
  void run_on_this_thread(std::size_t slot, Clock::time_point started);
  void hand_ahead();

  // Reports one result whose start the run has reported meanwhile; false when none waits.
  bool report_an_early_result();
  // Waits for a result or the next deadline and reports what there is to report.
  void collect_results();
  Deadlines next_deadline();
  void start_reader_if_due(std::optional<Clock::time_point> due);
  void warn_of_long_runs(Clock::time_point now);
  void name_threads_of_long_cases(Clock::time_point now);
  void draw_status_if_due(Clock::time_point now);
  // Off the terminal before an ending takes over, which draws it again while the run goes on in
  // children and ends it before the summary.
  void erase_status();
  // A case starts running with its time limit, the case's own or else the run's; only the
  // program's own run, whose guard can end it, keeps one.
  RunningCase start_running(std::size_t slot, Clock::time_point started) const;
  // Ends the run when a case on a worker has run past its limit: its thread cannot be stopped,
  // so the reports are completed with it as the culprit and the process ends.
  void end_if_past_time_limit(Clock::time_point now);

  // Hands a case a worker ran to the desk; true when --fail-fast ends the run here.
  bool report_finished(FinishedCase finished);
  // The one look for a crash that another thread's handler recorded: when there is one, the
  // reports are completed as they were left and the process ends.
  void end_if_crash_recorded();
  void finish();
  // Every case in child processes, from the first: this process only reports.
  void run_in_children();

  // After a crash or an exit from a case: the results already in, then every running case as
  // failed, the cases never started counted as not run, and the end of the run.
  void complete_after_ending(const RunEnding& ending, OutputStream& errors);
  void start_up_to(std::size_t slot);
  // The cases running beside an ending finish where they run, each within its own time limit,
  // and are reported with their own outcome: none of them runs again while its first copy may
  // still run. Returns false when an interrupt stopped them.
  bool finish_beside_the_ending(std::optional<std::size_t> culprit, OutputStream& errors);
  // The cases from `next_` on, which never started, counted as not run.
  void count_never_started_as_not_run();
  // The rest of the run in child processes: first the cases in `again`, whose start the run
  // reported and which never ran, then every case not started yet. Returns false when an
  // interrupt stopped it.
  bool continue_in_children(const std::vector<std::size_t>& again, OutputStream& errors);
  // The name of the case that started a thread, where one is known.
  std::optional<std::string_view> starter_name(std::optional<std::size_t> slot) const {
    return slot.has_value() ? std::optional(tests_[*slot].name) : std::nullopt;
  }
  // A case whose child process ended while it ran, with nobody else to blame.
  void report_ended_child(std::size_t slot, const platform::ChildEnd& end, OutputStream& errors);
  // A case that started and got no result, as failed with the message.
  bool report_unfinished(std::size_t slot, const std::string& message);
  // A failed check a child reported, its file name kept for the rest of the run.
  FailedCheck failed_check(WireCheck check);
  // Where and when a case still running at an ending has run, until now, when spans are
  // recorded.
  std::optional<CaseSpan> span_until(const RunningCase& entry, Clock::time_point now) const;

  const RunOptions& options_;
  const std::shared_ptr<const Selection> shared_tests_;
  const Selection& tests_;
  const std::optional<std::uint64_t> seed_;
  const Clock::time_point run_start_;
  const std::size_t workers_;
  HeldOutput* const held_reports_;
  const RunGuards& guards_;
  const CaseSettings worker_settings_;
  // The workers may run ahead of the reports: a case may start, even finish, before the run
  // reports its start, as long as the reports read as if it had started when they say. Not
  // with --fail-fast, which must not start a case after a failure, nor without capture, where
  // a case's output must follow the report of its start; nor in a child's part of a run,
  // whose parent must know every case that may be running when the child dies without a word.
  const bool run_ahead_;

  ResultDesk desk_;
  std::vector<RunningCase> running_;
  std::optional<RunningCase> running_here_;  // a case on the runner's own thread
  std::size_t next_ = 0;                     // the next case whose start the run reports
  std::size_t next_handed_ = 0;              // the next case to hand to the workers
  std::vector<std::size_t> batch_;
  // Results of cases whose start the run has not reported yet: a worker takes its next case as
  // the one before ends, and may be held up before it hands that one's result back while other
  // workers finish more. They wait here until the run reports their start.
  std::vector<FinishedCase> early_;
  bool cut_short_ = false;
  std::optional<Clock::time_point> reader_refused_at_;

  // Without capture the streams stay as a program without the runner has them, buffered the
  // same way; a case's output is flushed when it ends, before its result is reported.
  const std::unique_ptr<StreamCapture> capture_;
  WorkerPool pool_;
  const std::unique_ptr<CrashGuard> guard_;
  // Held whenever this thread uses the reporters; let go whenever it waits for a case.
  CrashGuard::Hold hold_;
  // The file names of the checks child processes reported.
  std::set<std::string, std::less<>> child_file_names_;
};

RunLoop::RunLoop(const RunOptions& options, OrderedCases cases, std::size_t filtered_out,
                 Clock::time_point run_start, std::size_t workers, Reporter& reporter,
                 OutputStream* log_file, HeldOutput* held_reports, const RunGuards& guards)
    : options_(options),
      shared_tests_(std::move(cases.tests)),
      tests_(*shared_tests_),
      seed_(cases.seed),
      run_start_(run_start),
      workers_(workers),
      held_reports_(held_reports),
      guards_(guards),
      worker_settings_{.capture = !options.no_capture,
                       .measure_benchmark = options.bench,
                       // Under the debugging setting, from each case's start.
                       .name_system_thread = options.isolation == Isolation::none ||
                                             platform::name_threads_as_cases_start(),
                       .measure_time = writes_case_times(options),
                       .record_spans = options.trace_file.has_value(),
                       .mark_for_crashes = guards.crashes,
                       .descriptors = guards.descriptors,
                       .fork_generation = platform::fork_generation(),
                       .retries = options.retries,
                       .time_options = options.time_options,
                       .watch_time_limits = guards.crashes,
                       .case_time_limit = options.case_time_limit},
      run_ahead_(worker_settings_.capture && !options.fail_fast &&
                 guards.after_ending != AfterEnding::hand_back),
      desk_(desk_settings(options), tests_.size(), filtered_out, reporter, log_file, held_reports,
            guards.status),
      capture_(worker_settings_.capture ? std::make_unique<StreamCapture>() : nullptr),
      pool_(workers, worker_settings_, shared_tests_),
      guard_(guards.crashes ? std::make_unique<CrashGuard>(
                                  [this](const RunEnding& ending, OutputStream& errors) {
                                    complete_after_ending(ending, errors);
                                  },
                                  guards.error_output, held_reports)
                            : nullptr),
      hold_(guard_.get()) {
  if (run_ahead_) {
    batch_.reserve(pool_.capacity());
  }
}

RunVerdict RunLoop::run() {
  desk_.begin(seed_);
  if (options_.isolation == Isolation::always &&
      guards_.after_ending == AfterEnding::continue_in_children) {
    run_in_children();
    return desk_.verdict();
  }
  while (!cut_short_) {
    start_cases();
    if (!cut_short_ && report_an_early_result()) {
      continue;
    }
    hand_ahead();
    if (cut_short_ || running_.empty()) {
      break;
    }
    collect_results();
  }
  finish();
  return desk_.verdict();
}

void RunLoop::start_cases() {
  while (!cut_short_ && running_.size() < workers_ && next_ < tests_.size()) {
    const std::size_t slot = next_++;
    const TestDescriptor& test = tests_[slot];
    if (!runs_on_a_worker(test)) {
      desk_.case_started(test);
      cut_short_ = desk_.take_ignored(test);
      continue;
    }
    // A captured case shows nothing of itself before its result, so it can start while its
    // start is being reported; uncaptured output must follow the start, and a child's parent
    // must know of a case before it can take the child down.
    const bool start_first =
        worker_settings_.capture && guards_.after_ending != AfterEnding::hand_back;
    if (!start_first) {
      desk_.case_started(test);
      desk_.flush_held_reports();
    }
    const auto started = Clock::now();
    const bool handed = slot < next_handed_;
    // One thread to begin with; more once cases wait for one (add_thread_if_cases_wait).
    if (handed || pool_.provide_threads(1)) {
      if (!handed) {
        pool_.hand_over(slot);
        next_handed_ = slot + 1;
      }
      running_.push_back(start_running(slot, started));
      if (start_first) {
        desk_.case_started(test);
      }
      continue;
    }
    next_handed_ = slot + 1;
    if (start_first) {
      desk_.case_started(test);
    }
    desk_.flush_held_reports();
    run_on_this_thread(slot, started);
  }
}

// The platform would not give another thread: the case runs on this one.
void RunLoop::run_on_this_thread(std::size_t slot, Clock::time_point started) {
  CaseSettings here = worker_settings_;
  here.name_system_thread = false;
  running_here_ = RunningCase{slot, started, started};
  if (guards_.descriptors != nullptr) {
    // Nobody else would empty the pipe while this thread runs the case.
    guards_.descriptors->start_reader();
  }
  prepare_runner_thread_for_case();
  hold_.release();
  const auto began = here.record_spans ? Clock::now() : Clock::time_point();
  CaseRun run = run_case(tests_[slot], here, slot);
  if (here.record_spans) {
    run.span = CaseSpan{.worker = 0, .started = began, .ended = Clock::now()};
  }
  hold_.acquire();
  end_if_crash_recorded();
  running_here_.reset();
  claim_main_thread();
  cut_short_ = report_finished(FinishedCase{slot, std::move(run)});
}

void RunLoop::hand_ahead() {
  if (!run_ahead_ || pool_.threads() == 0) {
    return;
  }
  next_handed_ = std::max(next_handed_, next_);
  batch_.clear();
  const std::size_t room = pool_.capacity() - pool_.in_flight();
  while (next_handed_ < tests_.size() && batch_.size() < room) {
    if (runs_on_a_worker(tests_[next_handed_])) {
      batch_.push_back(next_handed_);
    }
    ++next_handed_;
  }
  if (!batch_.empty()) {
    pool_.hand_over(batch_);
  }
}

bool RunLoop::report_an_early_result() {
  const auto startable = std::find_if(
      early_.begin(), early_.end(), [&](const FinishedCase& entry) { return entry.slot < next_; });
  if (startable == early_.end()) {
    return false;
  }
  FinishedCase finished = std::move(*startable);
  early_.erase(startable);
  cut_short_ = report_finished(std::move(finished));
  return true;
}

void RunLoop::collect_results() {
  const Deadlines due = next_deadline();
  hold_.release();
  const bool finished_one = pool_.wait_for_finished(due.wake_at);
  hold_.acquire();
  // Completed as it was left: the results not yet taken are still in the pool.
  end_if_crash_recorded();
  const auto woke_at = Clock::now();
  end_if_past_time_limit(woke_at);
  name_threads_of_long_cases(woke_at);
  draw_status_if_due(woke_at);
  // Taken only now that this thread holds the reports: a crash that completes the run in
  // the meantime takes the result from the pool itself and reports it.
  std::optional<FinishedCase> finished = finished_one ? pool_.take_one_finished() : std::nullopt;
  start_reader_if_due(due.reader);
  if (!finished.has_value()) {
    const auto now = Clock::now();
    if (due.show.has_value() && *due.show <= now) {
      desk_.flush_held_reports();
    }
    warn_of_long_runs(now);
    return;
  }
  if (finished->slot >= next_) {
    early_.push_back(std::move(*finished));
    return;
  }
  cut_short_ = report_finished(std::move(*finished));
}

Deadlines RunLoop::next_deadline() {
  Deadlines due;
  const auto wake_by = [&](Clock::time_point at) {
    if (!due.wake_at.has_value() || at < *due.wake_at) {
      due.wake_at = at;
    }
  };
  for (const RunningCase& entry : running_) {
    if (workers_ > 1 && !entry.warned) {
      wake_by(entry.warn_at);
    }
    if (entry.limit_at.has_value()) {
      wake_by(*entry.limit_at);
    }
    if (entry.name_at.has_value()) {
      wake_by(*entry.name_at);
    }
  }
  // Reports held back go out when they are due, even while the case runs on.
  if (held_reports_ != nullptr) {
    due.show = held_reports_->due();
  }
  if (guards_.descriptors != nullptr && !guards_.descriptors->reader_started()) {
    const auto first = std::min_element(
        running_.begin(), running_.end(),
        [](const RunningCase& a, const RunningCase& b) { return a.started < b.started; });
    due.reader = first->started + START_READER_AFTER;
    if (reader_refused_at_.has_value()) {
      due.reader = std::max(*due.reader, *reader_refused_at_ + START_READER_AFTER);
    }
  }
  const auto now = Clock::now();
  const std::optional<Clock::time_point> crash_look =
      guard_ != nullptr ? std::optional(now + LOOK_FOR_CRASHES_EVERY) : std::nullopt;
  const std::optional<Clock::time_point> status =
      guards_.status != nullptr ? guards_.status->next_draw() : std::nullopt;
  for (const auto& next :
       {due.show, due.reader, crash_look, status, pool_.add_thread_if_cases_wait(now)}) {
    if (next.has_value() && (!due.wake_at.has_value() || *next < *due.wake_at)) {
      due.wake_at = next;
    }
  }
  return due;
}

void RunLoop::start_reader_if_due(std::optional<Clock::time_point> due) {
  if (!due.has_value()) {
    return;
  }
  const auto now = Clock::now();
  if (now >= *due && !guards_.descriptors->start_reader()) {
    reader_refused_at_ = now;  // no thread to spare for now: tried again later
  }
}

void RunLoop::warn_of_long_runs(Clock::time_point now) {
  for (RunningCase& entry : running_) {
    if (!entry.warned && entry.warn_at <= now) {
      entry.warned = true;
      desk_.case_running_long(tests_[entry.slot]);
    }
  }
}

void RunLoop::name_threads_of_long_cases(Clock::time_point now) {
  for (RunningCase& entry : running_) {
    if (entry.name_at.has_value() && *entry.name_at <= now) {
      // A case handed ahead that no worker has taken yet is looked at again later.
      entry.name_at = pool_.name_thread_of(entry.slot, tests_[entry.slot].name)
                          ? std::nullopt
                          : std::optional(now + NAME_THREAD_AFTER);
    }
  }
}

void RunLoop::draw_status_if_due(Clock::time_point now) {
  if (guards_.status == nullptr) {
    return;
  }
  guards_.status->draw_if_due(now, [&] {
    RunProgress progress = desk_.progress();
    for (const RunningCase& entry : running_) {
      progress.running.push_back({tests_[entry.slot].name, now - entry.started});
    }
    return progress;
  });
}

void RunLoop::erase_status() {
  if (guards_.status != nullptr) {
    guards_.status->erase();
  }
}

RunningCase RunLoop::start_running(std::size_t slot, Clock::time_point started) const {
  RunningCase entry{slot, started, started + TIMEOUT_WARNING_AFTER};
  if (!worker_settings_.name_system_thread) {
    entry.name_at = started + NAME_THREAD_AFTER;
  }
  if (guard_ == nullptr || !guard_->armed()) {
    return entry;
  }
  entry.limit = time_limit_of(tests_[slot], options_.case_time_limit);
  if (entry.limit.has_value()) {
    entry.limit_at = started + *entry.limit;
  }
  return entry;
}

void RunLoop::end_if_past_time_limit(Clock::time_point now) {
  std::optional<std::vector<std::size_t>> on_workers;
  for (RunningCase& entry : running_) {
    if (!entry.limit_at.has_value() || *entry.limit_at > now) {
      continue;
    }
    if (!on_workers.has_value()) {
      on_workers = pool_.running_slots();
    }
    if (std::find(on_workers->begin(), on_workers->end(), entry.slot) == on_workers->end()) {
      // Handed ahead and still waiting for a worker, or just finished: a waiting case's time
      // starts when a worker takes it, so it is given its limit again from now.
      entry.limit_at = now + *entry.limit;
      continue;
    }
    erase_status();
    hold_.release();
    guard_->complete_timeout_and_end(entry.slot, time_limit_text(*entry.limit));
  }
}

bool RunLoop::report_finished(FinishedCase finished) {
  const TestDescriptor& test = tests_[finished.slot];
  if (finished.slot >= next_) {
    throw InternalFailure{"test `" + std::string(test.name) +
                          "` finished before its start was reported"};
  }
  std::erase_if(running_, [&](const RunningCase& entry) { return entry.slot == finished.slot; });
  return desk_.take(test, finish_of(std::move(finished.run)));
}

void RunLoop::end_if_crash_recorded() {
  if (guard_ != nullptr && guard_->crash_recorded()) {
    erase_status();
    hold_.release();
    guard_->complete_crash_and_end();
  }
}

void RunLoop::finish() {
  if (cut_short_) {
    // --fail-fast: a case that finished meanwhile gets its own result; one still running, or
    // handed over and not taken, none, and is told as not run, as the cases never started are.
    pool_.withdraw_waiting();
    for (FinishedCase& finished : std::exchange(early_, {})) {
      report_finished(std::move(finished));
    }
    for (FinishedCase& finished : pool_.take_finished()) {
      report_finished(std::move(finished));
    }
    std::sort(running_.begin(), running_.end(),
              [](const RunningCase& a, const RunningCase& b) { return a.slot < b.slot; });
    for (const RunningCase& entry : running_) {
      desk_.take_not_run(tests_[entry.slot]);
    }
    // Abandoned cases may still print until the process ends; the buffers must outlive them.
    if (!running_.empty() && capture_ != nullptr) {
      capture_->leave_installed();
    }
    count_never_started_as_not_run();
  }
  if (!cut_short_ && desk_.counted() != tests_.size()) {
    throw InternalFailure{"the run counted " + std::to_string(desk_.counted()) + " results for " +
                          std::to_string(tests_.size()) + " selected tests"};
  }
  if (guards_.descriptors != nullptr) {
    desk_.replace_stray_output(guards_.descriptors->take_stray());
  }
  desk_.finish(Clock::now() - run_start_);
  if (guard_ != nullptr) {
    hold_.release();
    guard_->mark_reports_written();
  }
  // Under the guard still: a thread a case left behind may crash as the run's threads end.
  pool_.stop();
}

void RunLoop::run_in_children() {
  const std::unique_ptr<OutputStream> errors = open_native_output(guards_.error_output);
  std::optional<StatusGatedOutput> gated;
  if (guards_.status != nullptr) {
    gated.emplace(*errors, *guards_.status, true);
  }
  continue_in_children({}, gated.has_value() ? static_cast<OutputStream&>(*gated) : *errors);
  count_never_started_as_not_run();
  desk_.finish(Clock::now() - run_start_);
  if (guard_ != nullptr) {
    hold_.release();
    guard_->mark_reports_written();
    CrashGuard::end_if_interrupted_while_continuing();
  }
}

// For an ending: reports the start of the cases up to slot whose start the run has not
// reported yet, as the run would have: an ignored case with its result, the others as
// running.
void RunLoop::start_up_to(std::size_t slot) {
  while (next_ <= slot) {
    const std::size_t current = next_++;
    const TestDescriptor& test = tests_[current];
    desk_.case_started(test);
    if (!runs_on_a_worker(test)) {
      desk_.take_ignored(test);
      continue;
    }
    running_.push_back(start_running(current, Clock::now()));
  }
}

std::optional<CaseSpan> RunLoop::span_until(const RunningCase& entry, Clock::time_point now) const {
  if (!worker_settings_.record_spans) {
    return std::nullopt;
  }
  if (running_here_.has_value() && running_here_->slot == entry.slot) {
    return CaseSpan{.worker = 0, .started = entry.started, .ended = now};
  }
  // None for a case handed ahead that no worker has taken yet: it never ran.
  return pool_.running_span(entry.slot, now);
}

void RunLoop::complete_after_ending(const RunEnding& ending, OutputStream& raw_errors) {
  // The status line stays while the run goes on in children: the lines written to standard
  // error meanwhile erase it first.
  std::optional<StatusGatedOutput> gated;
  if (guards_.status != nullptr) {
    gated.emplace(raw_errors, *guards_.status, true);
  }
  OutputStream& errors = gated.has_value() ? static_cast<OutputStream&>(*gated) : raw_errors;
  // From here no case starts in this process: those handed ahead and not taken never ran.
  const std::vector<std::size_t> withdrawn = pool_.withdraw_waiting();
  for (FinishedCase& finished : std::exchange(early_, {})) {
    start_up_to(finished.slot);
    report_finished(std::move(finished));
  }
  for (FinishedCase& finished : pool_.take_finished()) {
    start_up_to(finished.slot);
    report_finished(std::move(finished));
  }
  // Every case handed before the withdrawn ones was taken by a worker: it runs, or has run.
  // The ignored cases after the last of them were never reached.
  std::size_t taken_end = withdrawn.empty() ? next_handed_ : withdrawn.front();
  while (taken_end > next_ && !runs_on_a_worker(tests_[taken_end - 1])) {
    --taken_end;
  }
  if (taken_end > next_) {
    start_up_to(taken_end - 1);
  }
  // Withdrawn cases whose start was reported (a run that does not hand cases ahead) are owed a
  // result, but never ran.
  std::vector<std::size_t> announced_unstarted;
  for (const std::size_t slot : withdrawn) {
    if (slot < next_) {
      announced_unstarted.push_back(slot);
      std::erase_if(running_, [slot](const RunningCase& entry) { return entry.slot == slot; });
    }
  }
  std::vector<RunningCase> now_running = running_;
  if (running_here_.has_value()) {
    now_running.push_back(*running_here_);
  }
  std::sort(now_running.begin(), now_running.end(),
            [](const RunningCase& a, const RunningCase& b) { return a.slot < b.slot; });
  const auto is_running = [&](std::size_t slot) {
    return std::any_of(now_running.begin(), now_running.end(),
                       [&](const RunningCase& entry) { return entry.slot == slot; });
  };
  std::vector<std::string_view> names;
  for (const RunningCase& entry : now_running) {
    names.push_back(tests_[entry.slot].name);
  }
  // Where the platform cannot tell who started a thread, the one case running is taken for the
  // culprit. An interrupt has none.
  std::optional<std::size_t> culprit = blamed_case(ending.slot, ending.started_by, is_running);
  if (!culprit.has_value() && !ending.started_by.has_value() &&
      !platform::knows_thread_starters() && now_running.size() == 1 &&
      ending.kind != EndingKind::interrupt) {
    culprit = now_running.front().slot;
  }
  const std::optional<std::string_view> culprit_name =
      culprit.has_value() ? std::optional(tests_[*culprit].name) : std::nullopt;
  if (!culprit.has_value() && ending.kind != EndingKind::interrupt) {
    desk_.fail_outside_the_tests();
    errors.write(unblamed_ending_line(ending.kind, ending.description,
                                      starter_name(ending.started_by), names));
  } else {
    errors.write(ending_error_line(ending.kind, ending.description, culprit_name, names));
  }

  // After an interrupt nothing goes on; after anything else the cases beside the culprit finish
  // where they run, unless the run stops there.
  bool goes_on = ending.kind != EndingKind::interrupt && guards_.after_ending != AfterEnding::stop;
  if (goes_on && !finish_beside_the_ending(culprit, errors)) {
    goes_on = false;  // interrupted meanwhile
  }
  std::optional<DescriptorCapture::Remains> remains;
  if (guards_.descriptors != nullptr) {
    remains = guards_.descriptors->take_remains(ENDING_PATIENCE);
  }
  const auto now = Clock::now();
  std::vector<std::size_t> not_run = announced_unstarted;
  std::vector<RunningCase> left = running_;
  if (running_here_.has_value()) {
    left.push_back(*running_here_);
  }
  for (const RunningCase& entry : left) {
    const bool is_culprit = culprit == entry.slot;
    if (!is_culprit && options_.fail_fast && ending.kind != EndingKind::interrupt) {
      not_run.push_back(entry.slot);  // --fail-fast waits for none of them
      continue;
    }
    // Only a thread stopped by the ending holds its output still; the other cases' threads
    // run on and may be writing theirs.
    ChunkedBytes output;
    if (is_culprit && ending.slot == entry.slot && ending.output != nullptr) {
      output = *ending.output;
    }
    if (remains.has_value()) {
      for (auto& [id, bytes] : remains->cases) {
        if (id == entry.slot) {
          output.append(std::move(bytes));
        }
      }
    }
    desk_.take(tests_[entry.slot],
               CaseFinish{.judgement = {TestOutcome::FailedWithMessage,
                                        ending_case_message(ending.kind, ending.description,
                                                            culprit_name, is_culprit)},
                          .measured_time = now - entry.started,
                          .captured_output = std::move(output),
                          .timed_out = is_culprit && ending.kind == EndingKind::timeout,
                          .span = span_until(entry, now)});
  }
  running_.clear();
  running_here_.reset();
  if (remains.has_value()) {
    desk_.replace_stray_output(std::move(remains->stray));
  }
  if (goes_on && guards_.after_ending == AfterEnding::hand_back) {
    desk_.flush_held_reports();
    // The cases it never started go back, those whose start it reported first.
    guards_.hand_back(culprit.has_value());
    return;
  }
  bool reached_the_end = false;
  if (goes_on) {
    reached_the_end = continue_in_children(announced_unstarted, errors);
  } else {
    std::sort(not_run.begin(), not_run.end());
    for (const std::size_t slot : not_run) {
      desk_.take_not_run(tests_[slot]);
    }
  }
  // Every case before `next_` has its result now; none after it has started.
  count_never_started_as_not_run();
  desk_.finish(Clock::now() - run_start_);
  if (reached_the_end && guards_.reached_its_end) {
    guards_.reached_its_end();
  }
}

void RunLoop::count_never_started_as_not_run() {
  desk_.count_never_started(std::span(tests_.tests).subspan(next_));
}

bool RunLoop::finish_beside_the_ending(std::optional<std::size_t> culprit, OutputStream& errors) {
  // From now on the completion has no time limit, and an interrupt is recorded for it.
  CrashGuard::continue_in_children();
  const auto beside = [&] {
    std::vector<std::size_t> slots;
    for (const RunningCase& entry : running_) {
      if (entry.slot != culprit) {
        slots.push_back(entry.slot);
      }
    }
    return slots;
  };
  const auto stop_owing = [&](std::size_t slot) {
    std::erase_if(running_, [slot](const RunningCase& entry) { return entry.slot == slot; });
  };
  for (std::vector<std::size_t> owed = beside(); !owed.empty(); owed = beside()) {
    if (const auto interrupt = CrashGuard::interrupt_while_continuing()) {
      std::vector<std::string_view> names;
      for (const std::size_t slot : owed) {
        names.push_back(tests_[slot].name);
      }
      errors.write(ending_error_line(EndingKind::interrupt, *interrupt, std::nullopt, names));
      for (const std::size_t slot : owed) {
        stop_owing(slot);
        report_unfinished(slot, "interrupted");
      }
      return false;
    }
    bool changed = false;
    for (FinishedCase& finished : pool_.take_finished()) {
      report_finished(std::move(finished));
      changed = true;
    }
    for (const LaterEnding& later : CrashGuard::take_later_endings()) {
      changed = true;
      const std::optional<std::size_t> blamed =
          blamed_case(later.slot, later.started_by, [&](std::size_t slot) {
            return std::find(owed.begin(), owed.end(), slot) != owed.end();
          });
      if (!blamed.has_value()) {
        desk_.fail_outside_the_tests();
        std::vector<std::string_view> running;
        for (const std::size_t slot : owed) {
          running.push_back(tests_[slot].name);
        }
        errors.write(unblamed_ending_line(later.kind, later.description,
                                          starter_name(later.started_by), running));
        continue;
      }
      const std::string_view name = tests_[*blamed].name;
      errors.write(ending_error_line(later.kind, later.description, name, {name}));
      stop_owing(*blamed);
      report_unfinished(*blamed, ending_case_message(later.kind, later.description, name, true));
    }
    const auto now = Clock::now();
    for (const RunningCase& entry : std::vector<RunningCase>(running_)) {
      if (entry.slot == culprit || !entry.limit_at.has_value() || *entry.limit_at > now) {
        continue;
      }
      // Its thread cannot be stopped: it is reported past its limit and never starts again.
      const std::string limit = time_limit_text(*entry.limit);
      const std::string_view name = tests_[entry.slot].name;
      errors.write(ending_error_line(EndingKind::timeout, limit, name, {name}));
      stop_owing(entry.slot);
      desk_.take(
          tests_[entry.slot],
          CaseFinish{.judgement = {TestOutcome::FailedWithMessage,
                                   ending_case_message(EndingKind::timeout, limit, name, true)},
                     .measured_time = now - entry.started,
                     .timed_out = true,
                     .span = span_until(entry, now)});
      changed = true;
    }
    warn_of_long_runs(now);
    desk_.flush_held_reports();
    if (!changed) {
      std::this_thread::sleep_for(LOOK_BESIDE_AN_ENDING_EVERY);
    }
  }
  return true;
}

FailedCheck RunLoop::failed_check(WireCheck check) {
  const auto [name, added] = child_file_names_.insert(std::move(check.file));
  return FailedCheck{.position = {*name, check.line, check.column},
                     .message = std::move(check.message)};
}

bool RunLoop::report_unfinished(std::size_t slot, const std::string& message) {
  return desk_.take(tests_[slot], CaseFinish{.judgement = {TestOutcome::FailedWithMessage, message},
                                             .measured_time = std::chrono::nanoseconds(0)});
}

void RunLoop::report_ended_child(std::size_t slot, const platform::ChildEnd& end,
                                 OutputStream& errors) {
  const EndingKind kind = end.crashed ? EndingKind::crash : EndingKind::exit;
  const std::string what = platform::child_end_text(end);
  const std::string_view name = tests_[slot].name;
  errors.write(ending_error_line(kind, what, name, {name}));
  cut_short_ = report_unfinished(slot, ending_case_message(kind, what, name, true));
}

bool RunLoop::continue_in_children(const std::vector<std::size_t>& again, OutputStream& errors) {
  CrashGuard::continue_in_children();
  running_.clear();
  // A part of the run for one child: its cases in start order, and its worker count.
  struct Part {
    std::vector<std::size_t> slots;
    std::size_t workers = 1;
  };
  std::deque<Part> parts;
  std::vector<std::size_t> rest = again;
  for (std::size_t slot = next_; slot < tests_.size(); ++slot) {
    if (runs_on_a_worker(tests_[slot])) {
      rest.push_back(slot);
    }
  }
  parts.push_back(Part{std::move(rest), workers_});
  // Cases whose start the run has reported and whose result it owes.
  std::vector<std::size_t> owed = again;
  // The first track of the timeline free for a child's workers.
  std::size_t track_base = workers_;

  // What one child reports, as this run reports it.
  class PartEvents final : public WireEvents {
   public:
    PartEvents(RunLoop& loop, const Part& part, std::size_t track_base)
        : loop_(loop),
          part_(part),
          track_base_(track_base),
          started_(part.slots.size()),
          done_(part.slots.size()),
          started_at_(part.slots.size()) {}
    void started(std::size_t index) override {
      started_[index] = true;
      started_at_[index] = Clock::now();
      if (part_.slots[index] >= loop_.next_) {
        loop_.start_up_to(part_.slots[index]);
        loop_.running_.clear();
        loop_.desk_.flush_held_reports();
      }
    }
    void warned(std::size_t index) override {
      loop_.desk_.case_running_long(loop_.tests_[part_.slots[index]]);
    }
    void finished(std::size_t index, WireResult result) override {
      const std::size_t slot = part_.slots[index];
      if (!started_[index] || done_[index]) {
        throw InternalFailure{"test `" + std::string(loop_.tests_[slot].name) +
                              "` was reported out of turn by the child process"};
      }
      done_[index] = true;
      ++finished_;
      Judgement judgement{result.outcome, std::move(result.message)};
      for (WireCheck& check : result.failed_checks) {
        judgement.failed_checks.push_back(loop_.failed_check(std::move(check)));
      }
      if (result.failure.has_value()) {
        judgement.failure = loop_.failed_check(std::move(*result.failure));
      }
      std::vector<FailedTry> tries;
      for (std::vector<WireCheck>& checks : result.failed_tries) {
        FailedTry attempt;
        for (WireCheck& check : checks) {
          attempt.failures.push_back(loop_.failed_check(std::move(check)));
        }
        tries.push_back(std::move(attempt));
      }
      // The child's workers get tracks of their own after those of the processes before it.
      if (result.span.has_value()) {
        result.span->worker += track_base_;
      }
      if (loop_.desk_.take(loop_.tests_[slot],
                           CaseFinish{.judgement = std::move(judgement),
                                      .measured_time = result.measured_time,
                                      .captured_output = std::move(result.output),
                                      .timed_out = result.timed_out,
                                      .failed_tries = std::move(tries),
                                      .span = result.span})) {
        loop_.cut_short_ = true;
      }
      loop_.desk_.flush_held_reports();
    }
    void stray(std::vector<std::size_t> running, ChunkedBytes bytes) override {
      StrayOutput entry{.bytes = std::move(bytes)};
      for (const std::size_t index : running) {
        entry.running.push_back(loop_.tests_[part_.slots[index]].name);
      }
      loop_.desk_.add_stray_output(std::move(entry));
    }
    void run_finished() override {}
    void handed_back(bool /*culprit_reported*/) override {}

    bool is_started(std::size_t index) const { return started_[index]; }
    bool is_done(std::size_t index) const { return done_[index]; }
    std::size_t finished_count() const { return finished_; }
    // The cases the child runs now, for the status line: since when this process knows.
    void add_running(RunProgress& progress, Clock::time_point now) const {
      for (std::size_t index = 0; index < started_.size(); ++index) {
        if (started_[index] && !done_[index]) {
          progress.running.push_back(
              {loop_.tests_[part_.slots[index]].name, now - started_at_[index]});
        }
      }
    }

   private:
    RunLoop& loop_;
    const Part& part_;
    std::size_t track_base_;
    std::vector<bool> started_;
    std::vector<bool> done_;
    std::vector<Clock::time_point> started_at_;
    std::size_t finished_ = 0;
  };

  while (!parts.empty() && !cut_short_) {
    const Part part = std::move(parts.front());
    parts.pop_front();
    if (part.slots.empty()) {
      continue;
    }
    std::vector<std::string_view> names;
    for (const std::size_t slot : part.slots) {
      names.push_back(tests_[slot].name);
    }
    PartEvents events(*this, part, track_base);
    track_base += part.workers;
    ChildOutcome outcome;
    try {
      ChildWatch watch{.interrupted = [this] {
        return cut_short_ || CrashGuard::interrupt_while_continuing().has_value();
      }};
      if (guards_.status != nullptr) {
        watch.between_reads = [this, &events] {
          const auto now = Clock::now();
          guards_.status->draw_if_due(now, [&] {
            RunProgress progress = desk_.progress();
            events.add_running(progress, now);
            return progress;
          });
        };
        // Through errors, which erases the line around it.
        watch.relayed_error = &errors;
      }
      outcome = run_in_child(encode_order(part.workers, names), part.slots.size(), events,
                             guards_.child_output, guards_.error_output, watch);
    } catch (const std::system_error& error) {
      // No child to go on in: what started is owed a result, the rest is not run.
      errors.write(std::string("error: the rest of the run could not be started: ") + error.what() +
                   "\n");
      for (const std::size_t slot : owed) {
        report_unfinished(slot, "the test did not finish: the run could not go on");
      }
      return false;
    }
    desk_.flush_held_reports();
    std::vector<std::size_t> unfinished;
    std::vector<std::size_t> unstarted;
    for (std::size_t index = 0; index < part.slots.size(); ++index) {
      const std::size_t slot = part.slots[index];
      if (events.is_done(index)) {
        std::erase(owed, slot);
      } else if (events.is_started(index)) {
        unfinished.push_back(slot);
      } else {
        unstarted.push_back(slot);
      }
    }
    if (outcome.interrupted && cut_short_) {
      // --fail-fast: the cases the child still ran get no result of their own.
      for (const std::size_t slot : unfinished) {
        std::erase(owed, slot);
        desk_.take_not_run(tests_[slot]);
      }
      for (const std::size_t slot : owed) {
        desk_.take_not_run(tests_[slot]);
      }
      return true;
    }
    if (outcome.interrupted) {
      std::vector<std::string_view> running;
      for (const std::size_t slot : owed) {
        running.push_back(tests_[slot].name);
      }
      for (const std::size_t slot : unfinished) {
        running.push_back(tests_[slot].name);
      }
      errors.write(ending_error_line(EndingKind::interrupt,
                                     CrashGuard::interrupt_while_continuing().value_or("?"),
                                     std::nullopt, running));
      for (const std::size_t slot : unfinished) {
        std::erase(owed, slot);
        report_unfinished(slot, "interrupted");
      }
      for (const std::size_t slot : owed) {
        report_unfinished(slot, "interrupted");
      }
      return false;
    }
    for (const std::size_t slot : unfinished) {
      if (std::find(owed.begin(), owed.end(), slot) == owed.end()) {
        owed.push_back(slot);
      }
    }
    if (outcome.run_finished && unfinished.empty() && unstarted.empty()) {
      continue;
    }
    Part later{std::move(unstarted), part.workers};
    std::deque<Part> first;
    if (outcome.handed_back) {
      // The cases beside its ending finished there; those it reported started and never ran
      // go on with the rest. Without a culprit the ending failed the run itself.
      later.slots.insert(later.slots.begin(), unfinished.begin(), unfinished.end());
      if (!outcome.culprit_reported) {
        desk_.fail_outside_the_tests();
      }
    } else if (unfinished.size() == 1) {
      // Ended without a word (or alone): the one case running did it.
      std::erase(owed, unfinished.front());
      report_ended_child(unfinished.front(), outcome.end, errors);
    } else if (!unfinished.empty()) {
      // Any of them may have done it: each runs again alone.
      for (const std::size_t slot : unfinished) {
        first.push_back(Part{{slot}, 1});
      }
    } else if (events.finished_count() == 0 && !later.slots.empty()) {
      // Ended before its first case started: it would again, so that case is taken for the
      // cause.
      const std::size_t slot = later.slots.front();
      later.slots.erase(later.slots.begin());
      start_up_to(slot);
      running_.clear();
      report_ended_child(slot, outcome.end, errors);
    }
    parts.push_front(std::move(later));
    for (auto part_first = first.rbegin(); part_first != first.rend(); ++part_first) {
      parts.push_front(std::move(*part_first));
    }
  }
  // Ignored cases after the last that ran.
  if (next_ < tests_.size()) {
    start_up_to(tests_.size() - 1);
    running_.clear();
  }
  return true;
}

RunVerdict execute_ordered_run(const RunOptions& options, OrderedCases cases,
                               std::size_t filtered_out, std::size_t workers, Reporter& reporter,
                               OutputStream* log_file, HeldOutput* held_reports,
                               const RunGuards& guards, Clock::time_point run_start) {
  set_memory_aside();
  RunLoop loop(options, std::move(cases), filtered_out, run_start, workers, reporter, log_file,
               held_reports, guards);
  return loop.run();
}

}  // namespace

RunVerdict execute_run(const RunOptions& options, CaseList registry, std::size_t workers,
                       Reporter& reporter, OutputStream* log_file, HeldOutput* held_reports,
                       const RunGuards& guards) {
  const auto run_start = Clock::now();
  OrderedCases cases = order_cases(options, registry);
  const std::size_t filtered_out = registry.size() - cases.tests->size();
  return execute_ordered_run(options, std::move(cases), filtered_out, workers, reporter, log_file,
                             held_reports, guards, run_start);
}

RunVerdict execute_ordered_run(const RunOptions& options, OrderedCases cases,
                               std::size_t filtered_out, std::size_t workers, Reporter& reporter,
                               OutputStream* log_file, HeldOutput* held_reports,
                               const RunGuards& guards) {
  return execute_ordered_run(options, std::move(cases), filtered_out, workers, reporter, log_file,
                             held_reports, guards, Clock::now());
}

}  // namespace testrun
