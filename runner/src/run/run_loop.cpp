#include "run/run_loop.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture.hpp"
#include "capture/descriptor_capture.hpp"
#include "platform/platform.hpp"
#include "reports/failure_report.hpp"
#include "run/case_runner.hpp"
#include "run/crash_guard.hpp"
#include "run/internal_failure.hpp"
#include "run/judgement.hpp"
#include "run/memory_set_aside.hpp"
#include "run/selection.hpp"
#include "run/tally.hpp"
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

struct RunningCase {
  std::size_t slot = 0;
  Clock::time_point started;
  Clock::time_point warn_at;
  bool warned = false;
};

bool is_failure(TestOutcome outcome) {
  return outcome == TestOutcome::Failed || outcome == TestOutcome::FailedWithMessage ||
         outcome == TestOutcome::TimeLimitExceeded;
}

}  // namespace

bool execute_run(const RunOptions& options, CaseList registry, std::size_t workers,
                 Reporter& reporter, OutputStream* log_file, HeldOutput* held_reports,
                 const RunGuards& guards) {
  const auto run_start = Clock::now();
  set_memory_aside();
  Selection selected = select_tests(options, registry);
  const std::optional<std::uint64_t> seed = run_shuffle_seed(options);
  if (seed.has_value()) {
    selected.tests = shuffle_tests(*seed, std::move(selected.tests));
  }
  // Shared with the worker threads, which may outlive the run under --fail-fast.
  const auto shared_tests = std::make_shared<const Selection>(std::move(selected));
  const Selection& tests = *shared_tests;
  const bool multithreaded = workers > 1;

  RunTally tally;
  tally.total = tests.size();
  tally.filtered_out = registry.size() - tests.size();
  tally.display_output = options.show_output;
  tally.log_file = log_file;

  const auto show = [&] {
    if (held_reports != nullptr) {
      held_reports->show();
    }
  };
  const bool report_times = options.time_options.has_value();
  // Reports one result: the log line, then the reporters, then the tally. Returns true when
  // --fail-fast ends the run here.
  const auto report = [&](const TestDescriptor& test, const Judgement& judgement,
                          std::optional<std::chrono::nanoseconds> exec_time,
                          ChunkedBytes captured_output) {
    CompletedTest completed{.descriptor = test,
                            .outcome = judgement.outcome,
                            .message = judgement.message,
                            .exec_time = exec_time,
                            .captured_output = CapturedOutput(std::move(captured_output)),
                            .failed_checks = judgement.failed_checks};
    if (log_file != nullptr) {
      log_file->write(log_line(completed));
    }
    reporter.test_result(completed, tally);
    const bool measured = options.bench && is_benchmark(test);
    record_result(tally, std::move(completed), measured);
    return options.fail_fast && is_failure(judgement.outcome);
  };
  std::vector<RunningCase> running;
  std::size_t next = 0;  // the next case whose start the run reports
  // Results of cases whose start the run has not reported yet: a worker takes its next case as
  // the one before ends, and may be held up before it hands that one's result back while other
  // workers finish more. They wait here until the run reports their start.
  std::vector<FinishedCase> early;
  const auto report_finished = [&](FinishedCase finished) {
    const TestDescriptor& test = tests[finished.slot];
    if (finished.slot >= next) {
      throw InternalFailure{"test `" + std::string(test.name) +
                            "` finished before its start was reported"};
    }
    std::erase_if(running, [&](const RunningCase& entry) { return entry.slot == finished.slot; });
    const std::optional<std::chrono::nanoseconds> exec_time =
        report_times ? std::optional(finished.run.exec_time) : std::nullopt;
    return report(test, judge_outcome(test, finished.run.body, exec_time, options.time_options),
                  exec_time, std::move(finished.run.captured_output));
  };

  const CaseSettings worker_settings{.capture = !options.no_capture,
                                     .measure_benchmark = options.bench,
                                     .measure_time = report_times,
                                     .mark_for_crashes = guards.crashes,
                                     .descriptors = guards.descriptors,
                                     .fork_generation = platform::fork_generation()};
  // Without capture the streams stay as a program without the runner has them, buffered the
  // same way; a case's output is flushed when it ends, before its result is reported.
  std::optional<StreamCapture> capture;
  if (worker_settings.capture) {
    capture.emplace();
  }
  WorkerPool pool(workers, worker_settings, shared_tests);
  std::optional<RunningCase> running_here;  // a case on the runner's own thread
  bool cut_short = false;
  const auto runs_on_a_worker = [&](const TestDescriptor& test) {
    return !test.ignore && (options.run_tests || is_benchmark(test));
  };
  // The workers may run ahead of the reports: a case may start, even finish, before the run
  // reports its start, as long as the reports read as if it had started when they say. Not
  // with --fail-fast, which must not start a case after a failure, nor without capture, where
  // a case's output must follow the report of its start.
  const bool run_ahead = worker_settings.capture && !options.fail_fast;
  std::size_t next_handed = 0;  // the next case to hand to the workers
  std::vector<std::size_t> batch;
  if (run_ahead) {
    batch.reserve(pool.capacity());
  }
  const auto hand_ahead = [&] {
    if (!run_ahead || pool.threads() == 0) {
      return;
    }
    next_handed = std::max(next_handed, next);
    batch.clear();
    const std::size_t room = pool.capacity() - pool.in_flight();
    while (next_handed < tests.size() && batch.size() < room) {
      if (runs_on_a_worker(tests[next_handed])) {
        batch.push_back(next_handed);
      }
      ++next_handed;
    }
    if (!batch.empty()) {
      pool.hand_over(batch);
    }
  };
  // For an ending: reports the start of the cases up to slot whose start the run has not
  // reported yet, as the run would have: an ignored case with its result, the others as
  // running.
  const auto start_up_to = [&](std::size_t slot) {
    while (next <= slot) {
      const std::size_t current = next++;
      const TestDescriptor& test = tests[current];
      reporter.test_start(test);
      if (!runs_on_a_worker(test)) {
        report(test, Judgement{TestOutcome::Ignored, {}}, std::nullopt, {});
        continue;
      }
      const auto now = Clock::now();
      running.push_back(RunningCase{current, now, now + TIMEOUT_WARNING_AFTER});
    }
  };

  // After a crash or an exit from a case: the results already in, then every running case as
  // failed, the cases never started counted as not run, and the end of the run.
  const auto complete_ending = [&](const RunEnding& ending, OutputStream& errors) {
    for (FinishedCase& finished : std::exchange(early, {})) {
      start_up_to(finished.slot);
      report_finished(std::move(finished));
    }
    for (FinishedCase& finished : pool.take_finished()) {
      start_up_to(finished.slot);
      report_finished(std::move(finished));
    }
    for (const std::size_t slot : pool.running_slots()) {
      start_up_to(slot);
    }
    std::vector<RunningCase> now_running = running;
    if (running_here.has_value()) {
      now_running.push_back(*running_here);
    }
    std::sort(now_running.begin(), now_running.end(),
              [](const RunningCase& a, const RunningCase& b) { return a.slot < b.slot; });
    std::optional<std::size_t> culprit;
    std::vector<std::string_view> names;
    for (const RunningCase& entry : now_running) {
      names.push_back(tests[entry.slot].name);
      if (ending.slot == entry.slot) {
        culprit = entry.slot;
      }
    }
    if (!culprit.has_value() && now_running.size() == 1) {
      culprit = now_running.front().slot;
    }
    const std::optional<std::string_view> culprit_name =
        culprit.has_value() ? std::optional(tests[*culprit].name) : std::nullopt;
    errors.write(ending_error_line(ending, culprit_name, names));

    std::optional<DescriptorCapture::Remains> remains;
    if (guards.descriptors != nullptr) {
      remains = guards.descriptors->take_remains(ENDING_PATIENCE);
    }
    const auto now = Clock::now();
    for (const RunningCase& entry : now_running) {
      const bool is_culprit = culprit == entry.slot;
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
      const std::optional<std::chrono::nanoseconds> exec_time =
          report_times ? std::optional(now - entry.started) : std::nullopt;
      report(tests[entry.slot],
             Judgement{TestOutcome::FailedWithMessage,
                       ending_case_message(ending, culprit_name, is_culprit)},
             exec_time, std::move(output));
    }
    // Every case before `next` has its result now; none after it has started.
    tally.not_run_tests = std::span(tests.tests).subspan(next);
    tally.not_run = tally.not_run_tests.size();
    if (remains.has_value()) {
      tally.stray_output = std::move(remains->stray);
    }
    tally.elapsed = now - run_start;
    reporter.run_finish(tally);
    show();
  };
  std::optional<CrashGuard> guard;
  if (guards.crashes) {
    guard.emplace(complete_ending, guards.error_output, held_reports);
  }
  // Held whenever this thread uses the reporters; let go whenever it waits for a case.
  CrashGuard::Hold hold(guard.has_value() ? &*guard : nullptr);

  std::optional<Clock::time_point> reader_refused_at;
  reporter.run_start(tally.total, seed);
  // An output that cannot be written ends the run before any case runs.
  show();
  while (!cut_short) {
    while (!cut_short && running.size() < workers && next < tests.size()) {
      const std::size_t slot = next++;
      const TestDescriptor& test = tests[slot];
      if (!runs_on_a_worker(test)) {
        reporter.test_start(test);
        cut_short = report(test, Judgement{TestOutcome::Ignored, {}}, std::nullopt, {});
        continue;
      }
      // A captured case shows nothing of itself before its result, so it can start while its
      // start is being reported; uncaptured output must follow the start.
      const bool start_first = worker_settings.capture;
      if (!start_first) {
        reporter.test_start(test);
        show();
      }
      const auto started = Clock::now();
      const bool handed = slot < next_handed;
      // One thread to begin with; more once cases wait for one (add_thread_if_cases_wait).
      if (handed || pool.provide_threads(1)) {
        if (!handed) {
          pool.hand_over(slot);
          next_handed = slot + 1;
        }
        running.push_back(RunningCase{slot, started, started + TIMEOUT_WARNING_AFTER});
        if (start_first) {
          reporter.test_start(test);
        }
        continue;
      }
      next_handed = slot + 1;
      if (start_first) {
        reporter.test_start(test);
      }
      show();
      // The platform would not give another thread: the case runs on this one.
      CaseSettings here = worker_settings;
      here.name_system_thread = false;
      running_here = RunningCase{slot, started, started};
      if (guards.descriptors != nullptr) {
        // Nobody else would empty the pipe while this thread runs the case.
        guards.descriptors->start_reader();
      }
      prepare_runner_thread_for_case();
      hold.release();
      CaseRun run = run_case(test, here, slot);
      hold.acquire();
      if (guard.has_value() && guard->crash_recorded()) {
        hold.release();
        guard->complete_recorded_crash();
      }
      running_here.reset();
      claim_main_thread();
      cut_short = report_finished(FinishedCase{slot, std::move(run)});
    }
    const auto startable = std::find_if(
        early.begin(), early.end(), [&](const FinishedCase& entry) { return entry.slot < next; });
    if (!cut_short && startable != early.end()) {
      FinishedCase finished = std::move(*startable);
      early.erase(startable);
      cut_short = report_finished(std::move(finished));
      continue;
    }
    hand_ahead();
    if (cut_short || running.empty()) {
      break;
    }
    std::optional<Clock::time_point> warn_deadline;
    if (multithreaded) {
      for (const RunningCase& entry : running) {
        if (!entry.warned && (!warn_deadline.has_value() || entry.warn_at < *warn_deadline)) {
          warn_deadline = entry.warn_at;
        }
      }
    }
    // Reports held back go out when they are due, even while the case runs on.
    const std::optional<Clock::time_point> show_due =
        held_reports != nullptr ? held_reports->due() : std::nullopt;
    std::optional<Clock::time_point> reader_due;
    if (guards.descriptors != nullptr && !guards.descriptors->reader_started()) {
      const auto first = std::min_element(
          running.begin(), running.end(),
          [](const RunningCase& a, const RunningCase& b) { return a.started < b.started; });
      reader_due = first->started + START_READER_AFTER;
      if (reader_refused_at.has_value()) {
        reader_due = std::max(*reader_due, *reader_refused_at + START_READER_AFTER);
      }
    }
    std::optional<Clock::time_point> deadline = warn_deadline;
    const auto now = Clock::now();
    const std::optional<Clock::time_point> crash_look_due =
        guard.has_value() ? std::optional(now + LOOK_FOR_CRASHES_EVERY) : std::nullopt;
    for (const auto& due :
         {show_due, reader_due, crash_look_due, pool.add_thread_if_cases_wait(now)}) {
      if (due.has_value() && (!deadline.has_value() || *due < *deadline)) {
        deadline = due;
      }
    }
    hold.release();
    const bool finished_one = pool.wait_for_finished(deadline);
    hold.acquire();
    if (guard.has_value() && guard->crash_recorded()) {
      // Completed as it was left: the results not yet taken are still in the pool.
      hold.release();
      guard->complete_recorded_crash();
    }
    // Taken only now that this thread holds the reports: a crash that completes the run in
    // the meantime takes the result from the pool itself and reports it.
    std::optional<FinishedCase> finished = finished_one ? pool.take_one_finished() : std::nullopt;
    if (reader_due.has_value()) {
      const auto now = Clock::now();
      if (now >= *reader_due && !guards.descriptors->start_reader()) {
        reader_refused_at = now;  // no thread to spare for now: tried again later
      }
    }
    if (!finished.has_value()) {
      const auto now = Clock::now();
      if (show_due.has_value() && *show_due <= now) {
        show();
      }
      for (RunningCase& entry : running) {
        if (!entry.warned && entry.warn_at <= now) {
          entry.warned = true;
          reporter.test_timeout(tests[entry.slot]);
        }
      }
      continue;
    }
    if (finished->slot >= next) {
      early.push_back(std::move(*finished));
      continue;
    }
    cut_short = report_finished(std::move(*finished));
  }

  if (cut_short && !running.empty()) {
    // Abandoned cases may still print until the process ends; the buffers must outlive them.
    if (capture.has_value()) {
      capture->leave_installed();
    }
  }
  if (!cut_short && tally.passed + tally.failed + tally.ignored + tally.measured != tally.total) {
    throw InternalFailure{
        "the run counted " +
        std::to_string(tally.passed + tally.failed + tally.ignored + tally.measured) +
        " results for " + std::to_string(tally.total) + " selected tests"};
  }
  tally.elapsed = Clock::now() - run_start;
  if (guards.descriptors != nullptr) {
    tally.stray_output = guards.descriptors->take_stray();
  }
  const bool success = reporter.run_finish(tally);
  show();
  if (guard.has_value()) {
    hold.release();
    guard->reports_written();
  }
  // Under the guard still: a thread a case left behind may crash as the run's threads end.
  pool.stop();
  return success;
}

}  // namespace testrun
