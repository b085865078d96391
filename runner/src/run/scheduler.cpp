#include "run/scheduler.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "base/internal_failure.hpp"
#include "capture/descriptor_capture.hpp"
#include "model/time_rules.hpp"
#include "platform/platform.hpp"
#include "run/case_thread.hpp"

// A case's outcome is handed to the main thread as the very last thing its worker does for
// it, so nothing of the case can still fail after it has reported success: the outcome
// "panicked after reporting success" cannot arise in this runner. A worker that ends
// abnormally at all (std::terminate) ends the whole process.

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto TIMEOUT_WARNING_AFTER = std::chrono::seconds(60);
// A crash on another thread waits for this thread to complete the reports; it looks at least
// this often while cases run.
constexpr auto LOOK_FOR_CRASHES_EVERY = std::chrono::milliseconds(5);
// The pipe of the captured descriptors gets its reader thread once a case has run this long;
// until then the edges of cases empty it, and a case that writes more than it holds waits.
constexpr auto START_READER_AFTER = std::chrono::milliseconds(2);
// Where workers do not take each case's name as it starts, the runner's thread gives a worker
// its case's name once the case has run this long.
constexpr auto NAME_THREAD_AFTER = std::chrono::milliseconds(20);

// A JUnit document, printed or in its own file, gives every case its time whether or not the
// console shows times; without one, and without time reporting, no case reads the clock.
bool writes_case_times(const RunOptions& options) {
  return options.time_options.has_value() || options.format == OutputFormat::junit ||
         options.xml_output_file.has_value();
}

}  // namespace

// When the runner's thread next has something to do while cases run.
struct Scheduler::Deadlines {
  std::optional<Clock::time_point> wake_at;  // the earliest of all
  std::optional<Clock::time_point> show;     // held reports are due
  std::optional<Clock::time_point> reader;   // the pipe's reader is due to start
};

OrderedCases order_cases(const RunOptions& options, CaseList registry) {
  Selection selected = select_tests(options, registry);
  const std::optional<std::uint64_t> seed = run_shuffle_seed(options);
  if (seed.has_value()) {
    selected.tests = shuffle_tests(*seed, std::move(selected.tests));
  }
  return {std::make_shared<const Selection>(std::move(selected)), seed};
}

Scheduler::Scheduler(const RunOptions& options, OrderedCases cases, Clock::time_point run_start,
                     std::size_t workers, ResultDesk& desk, const RunGuards& guards,
                     EndingWatch* watch)
    : options_(options),
      shared_tests_(std::move(cases.tests)),
      tests_(*shared_tests_),
      seed_(cases.seed),
      run_start_(run_start),
      workers_(workers),
      desk_(desk),
      guards_(guards),
      watch_(watch),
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
      starts_(options, tests_, desk),
      capture_(worker_settings_.capture ? std::make_unique<StreamCapture>() : nullptr),
      pool_(workers, worker_settings_, shared_tests_) {
  if (run_ahead_) {
    batch_.reserve(pool_.capacity());
  }
  hold_reports();
}

Scheduler::~Scheduler() {
  release_reports();
}

void Scheduler::hold_reports() {
  if (watch_ != nullptr) {
    watch_->hold_reports();
  }
}

void Scheduler::release_reports() {
  if (watch_ != nullptr) {
    watch_->release_reports();
  }
}

void Scheduler::run() {
  desk_.begin(seed_);
  while (!stopped_at_a_failure_) {
    start_cases();
    if (!stopped_at_a_failure_ && report_an_early_result()) {
      continue;
    }
    hand_ahead();
    if (stopped_at_a_failure_ || running_.empty()) {
      break;
    }
    collect_results();
  }
  finish();
}

void Scheduler::start_cases() {
  while (!stopped_at_a_failure_ && running_.size() < workers_ && !starts_.at_end()) {
    const std::size_t case_index = starts_.take();
    const TestDescriptor& test = tests_[case_index];
    if (!runs_as_a_case(options_, test)) {
      desk_.case_started(test);
      stopped_at_a_failure_ = desk_.take_ignored(test);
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
    const bool handed = case_index < next_handed_;
    // One thread to begin with; more once cases wait for one (add_thread_if_cases_wait).
    if (handed || pool_.provide_threads(1)) {
      if (!handed) {
        pool_.hand_over(case_index);
        next_handed_ = case_index + 1;
      }
      running_.push_back(start_running(case_index, started));
      if (start_first) {
        desk_.case_started(test);
      }
      continue;
    }
    next_handed_ = case_index + 1;
    if (start_first) {
      desk_.case_started(test);
    }
    desk_.flush_held_reports();
    run_on_this_thread(case_index, started);
  }
}

// The platform would not give another thread: the case runs on this one.
void Scheduler::run_on_this_thread(std::size_t case_index, Clock::time_point started) {
  CaseSettings here = worker_settings_;
  here.name_system_thread = false;
  running_here_ = RunningCase{case_index, started, started};
  if (guards_.descriptors != nullptr) {
    // Nobody else would empty the pipe while this thread runs the case.
    guards_.descriptors->start_reader();
  }
  prepare_runner_thread_for_case();
  release_reports();
  const auto began = here.record_spans ? Clock::now() : Clock::time_point();
  CaseRun run = run_case(tests_[case_index], here, case_index);
  if (here.record_spans) {
    run.span = CaseSpan{.worker = 0, .started = began, .ended = Clock::now()};
  }
  hold_reports();
  end_if_ending_recorded();
  running_here_.reset();
  claim_main_thread();
  stopped_at_a_failure_ = report_finished(FinishedCase{case_index, std::move(run)});
}

void Scheduler::hand_ahead() {
  if (!run_ahead_ || pool_.threads() == 0) {
    return;
  }
  next_handed_ = std::max(next_handed_, starts_.next());
  batch_.clear();
  const std::size_t room = pool_.capacity() - pool_.in_flight();
  while (next_handed_ < tests_.size() && batch_.size() < room) {
    if (runs_as_a_case(options_, tests_[next_handed_])) {
      batch_.push_back(next_handed_);
    }
    ++next_handed_;
  }
  if (!batch_.empty()) {
    pool_.hand_over(batch_);
  }
}

bool Scheduler::report_an_early_result() {
  const auto startable =
      std::find_if(finished_before_their_start_.begin(), finished_before_their_start_.end(),
                   [&](const FinishedCase& entry) { return entry.case_index < starts_.next(); });
  if (startable == finished_before_their_start_.end()) {
    return false;
  }
  FinishedCase finished = std::move(*startable);
  finished_before_their_start_.erase(startable);
  stopped_at_a_failure_ = report_finished(std::move(finished));
  return true;
}

void Scheduler::collect_results() {
  const Deadlines due = next_deadline();
  release_reports();
  const bool finished_one = pool_.wait_for_finished(due.wake_at);
  hold_reports();
  // Completed as it was left: the results not yet taken are still in the pool.
  end_if_ending_recorded();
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
    warn_of_long_runs(running_, now);
    return;
  }
  if (finished->case_index >= starts_.next()) {
    finished_before_their_start_.push_back(std::move(*finished));
    return;
  }
  stopped_at_a_failure_ = report_finished(std::move(*finished));
}

Scheduler::Deadlines Scheduler::next_deadline() {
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
  due.show = desk_.held_reports_due();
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
      watch_ != nullptr ? std::optional(now + LOOK_FOR_CRASHES_EVERY) : std::nullopt;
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

void Scheduler::start_the_pipe_reader() {
  if (guards_.descriptors != nullptr && !guards_.descriptors->reader_started()) {
    guards_.descriptors->start_reader();
  }
}

void Scheduler::start_reader_if_due(std::optional<Clock::time_point> due) {
  if (!due.has_value()) {
    return;
  }
  const auto now = Clock::now();
  if (now >= *due && !guards_.descriptors->start_reader()) {
    reader_refused_at_ = now;  // no thread to spare for now: tried again later
  }
}

void Scheduler::warn_of_long_runs(std::span<RunningCase> entries, Clock::time_point now) {
  for (RunningCase& entry : entries) {
    if (!entry.warned && entry.warn_at <= now) {
      entry.warned = true;
      desk_.case_running_long(tests_[entry.case_index]);
    }
  }
}

void Scheduler::name_threads_of_long_cases(Clock::time_point now) {
  for (RunningCase& entry : running_) {
    if (entry.name_at.has_value() && *entry.name_at <= now) {
      // A case handed ahead that no worker has taken yet is looked at again later.
      entry.name_at = pool_.name_thread_of(entry.case_index, tests_[entry.case_index].name)
                          ? std::nullopt
                          : std::optional(now + NAME_THREAD_AFTER);
    }
  }
}

void Scheduler::draw_status_if_due(Clock::time_point now) {
  if (guards_.status == nullptr) {
    return;
  }
  guards_.status->draw_if_due(now, [&] {
    RunProgress progress = desk_.progress();
    for (const RunningCase& entry : running_) {
      progress.running.push_back({tests_[entry.case_index].name, now - entry.started});
    }
    return progress;
  });
}

void Scheduler::erase_status() {
  if (guards_.status != nullptr) {
    guards_.status->erase();
  }
}

RunningCase Scheduler::start_running(std::size_t case_index, Clock::time_point started) const {
  RunningCase entry{case_index, started, started + TIMEOUT_WARNING_AFTER};
  if (!worker_settings_.name_system_thread) {
    entry.name_at = started + NAME_THREAD_AFTER;
  }
  if (watch_ == nullptr || !watch_->armed()) {
    return entry;
  }
  entry.limit = time_limit_of(tests_[case_index], options_.case_time_limit);
  if (entry.limit.has_value()) {
    entry.limit_at = started + *entry.limit;
  }
  return entry;
}

void Scheduler::end_if_past_time_limit(Clock::time_point now) {
  std::optional<std::vector<std::size_t>> on_workers;
  for (RunningCase& entry : running_) {
    if (!entry.limit_at.has_value() || *entry.limit_at > now) {
      continue;
    }
    if (!on_workers.has_value()) {
      on_workers = pool_.running_case_indices();
    }
    if (std::find(on_workers->begin(), on_workers->end(), entry.case_index) == on_workers->end()) {
      // Handed ahead and still waiting for a worker, or just finished: a waiting case's time
      // starts when a worker takes it, so it is given its limit again from now.
      entry.limit_at = now + *entry.limit;
      continue;
    }
    erase_status();
    release_reports();
    watch_->complete_timeout(entry.case_index, time_limit_text(*entry.limit));
  }
}

bool Scheduler::report_finished(FinishedCase&& finished) {
  const TestDescriptor& test = tests_[finished.case_index];
  if (finished.case_index >= starts_.next()) {
    throw InternalFailure{"test `" + std::string(test.name) +
                          "` finished before its start was reported"};
  }
  std::erase_if(running_,
                [&](const RunningCase& entry) { return entry.case_index == finished.case_index; });
  return desk_.take(test, std::move(finished.run));
}

void Scheduler::end_if_ending_recorded() {
  if (watch_ != nullptr && watch_->ending_recorded()) {
    erase_status();
    release_reports();
    watch_->complete_recorded_ending();
  }
}

void Scheduler::finish() {
  if (stopped_at_a_failure_) {
    // --fail-fast: a case that finished meanwhile gets its own result; one still running, or
    // handed over and not taken, none, and is told as not run, as the cases never started are.
    pool_.withdraw_waiting();
    for (FinishedCase& finished : std::exchange(finished_before_their_start_, {})) {
      report_finished(std::move(finished));
    }
    for (FinishedCase& finished : pool_.take_finished()) {
      report_finished(std::move(finished));
    }
    std::sort(running_.begin(), running_.end(), [](const RunningCase& a, const RunningCase& b) {
      return a.case_index < b.case_index;
    });
    for (const RunningCase& entry : running_) {
      desk_.take_not_run(tests_[entry.case_index]);
    }
    // Abandoned cases may still print until the process ends; the buffers must outlive them.
    if (!running_.empty() && capture_ != nullptr) {
      capture_->leave_installed();
    }
    starts_.count_the_rest_as_not_run();
  }
  if (!stopped_at_a_failure_ && desk_.counted() != tests_.size()) {
    throw InternalFailure{"the run counted " + std::to_string(desk_.counted()) + " results for " +
                          std::to_string(tests_.size()) + " selected tests"};
  }
  if (guards_.descriptors != nullptr) {
    desk_.replace_stray_output(guards_.descriptors->take_stray());
  }
  desk_.finish(Clock::now() - run_start_);
  if (watch_ != nullptr) {
    release_reports();
    watch_->reports_written();
  }
  // Under the guard still: a thread a case left behind may crash as the run's threads end.
  pool_.stop();
}

}  // namespace testrun
