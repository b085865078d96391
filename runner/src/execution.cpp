#include "execution.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include "capture.hpp"
#include "console_sections.hpp"
#include "failure_report.hpp"
#include "internal_failure.hpp"
#include "platform.hpp"
#include "selection.hpp"
#include "testrun/bencher.hpp"

// A case's outcome is handed to the main thread as the very last thing its worker does for
// it, so nothing of the case can still fail after it has reported success: the outcome
// "panicked after reporting success" cannot arise in this runner. A worker that ends
// abnormally at all (std::terminate) ends the whole process.

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto TIMEOUT_WARNING_AFTER = std::chrono::seconds(60);
constexpr auto SPIN_BEFORE_SLEEPING = std::chrono::microseconds(50);

std::string type_name(const std::type_info& type) {
#if defined(__GNUC__) || defined(__clang__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) {
    std::string name(demangled);
    std::free(demangled);
    return name;
  }
#endif
  return type.name();
}

// The type of the exception being handled, for a thrown value that carries no text.
std::string current_exception_type() {
#if defined(__GNUC__) || defined(__clang__)
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    return type_name(*type);
  }
#endif
  return "unknown";
}

SourcePosition descriptor_position(const TestDescriptor& test) {
  return SourcePosition{test.source_path, test.start_line, test.start_col};
}

// How the body ended, and where: the failing check, or the case itself.
struct BodyEnding {
  BodyOutcome outcome;
  SourcePosition position;
};

BodyEnding run_body(const TestDescriptor& test, const CaseSettings& settings) {
  BodyEnding ending{.outcome = {}, .position = descriptor_position(test)};
  try {
    if (const auto* function = std::get_if<TestFunction>(&test.function)) {
      TestResult result = (*function)();
      if (result.failure.has_value()) {
        ending.outcome.end = BodyEnd::failed;
        ending.outcome.text = std::move(*result.failure);
      }
    } else {
      Bencher bencher(settings.measure_benchmark ? Bencher::Mode::measure
                                                 : Bencher::Mode::run_once);
      std::get<BenchFunction>(test.function)(bencher);
      if (const auto& summary = bencher.summary()) {
        std::cout << "bench: " << summary->median_ns_per_iter << " ns/iter (+/- "
                  << summary->spread_ns_per_iter << ")\n"
                  << std::flush;
      }
    }
  } catch (const CheckFailure& failure) {
    ending.outcome.end = BodyEnd::failed;
    ending.outcome.text = failure.message;
    ending.position = failure.position;
  } catch (const std::exception& error) {
    ending.outcome.end = BodyEnd::failed;
    ending.outcome.text = error.what();
  } catch (...) {
    ending.outcome.end = BodyEnd::failed_without_text;
    ending.outcome.text = current_exception_type();
  }
  return ending;
}

std::string report_message(const BodyOutcome& outcome) {
  if (outcome.end == BodyEnd::failed_without_text) {
    return "the test threw a value of type `" + outcome.text + "`, which carries no text";
  }
  return outcome.text;
}

}  // namespace

CaseRun run_case(const TestDescriptor& test, const CaseSettings& settings) {
  set_current_thread_label(test.name);
  if (settings.name_system_thread) {
    platform::set_current_thread_name(test.name);
  }
  CaseRun run;
  {
    std::optional<CaptureScope> capture;
    if (settings.capture) {
      capture.emplace(run.captured_output);
    }
    const auto start = Clock::now();
    BodyEnding ending = run_body(test, settings);
    run.exec_time = Clock::now() - start;
    if (ending.outcome.end != BodyEnd::completed) {
      const std::string report =
          report_failure_here(ending.position, report_message(ending.outcome));
      if (settings.capture) {
        run.captured_output += report;
      } else {
        std::cerr << report << std::flush;
      }
    }
    run.body = std::move(ending.outcome);
  }
  if (!settings.capture) {
    // What the case wrote through C's stdio reaches the console before its result line.
    std::fflush(stdout);
  }
  return run;
}

bool is_benchmark(const TestDescriptor& test) {
  return std::holds_alternative<BenchFunction>(test.function);
}

Judgement judge_outcome(const TestDescriptor& test, const BodyOutcome& body,
                        std::optional<std::chrono::nanoseconds> exec_time,
                        const std::optional<TimeOptions>& time_options) {
  const bool failed = body.end != BodyEnd::completed;
  Judgement judgement;
  switch (test.should_panic.mode) {
    case ShouldPanicMode::no:
      judgement.outcome = failed ? TestOutcome::Failed : TestOutcome::Ok;
      break;
    case ShouldPanicMode::yes:
    case ShouldPanicMode::yes_with_message:
      if (!failed) {
        judgement.outcome = TestOutcome::FailedWithMessage;
        judgement.message = "test did not panic as expected";
        if (!test.source_path.empty()) {
          judgement.message += " at " + std::string(test.source_path) + ":" +
                               std::to_string(test.start_line) + ":" +
                               std::to_string(test.start_col);
        }
      } else if (test.should_panic.mode == ShouldPanicMode::yes) {
        judgement.outcome = TestOutcome::Ok;
      } else if (body.end == BodyEnd::failed_without_text) {
        judgement.outcome = TestOutcome::FailedWithMessage;
        judgement.message = "expected panic with string value,\n found non-string value: `" +
                            body.text +
                            "`\n     expected substring: " + quoted(test.should_panic.expected);
      } else if (body.text.find(test.should_panic.expected) == std::string::npos) {
        judgement.outcome = TestOutcome::FailedWithMessage;
        judgement.message =
            "panic did not contain expected string\n      panic message: " + quoted(body.text) +
            "\n expected substring: " + quoted(test.should_panic.expected);
      } else {
        judgement.outcome = TestOutcome::Ok;
      }
      break;
  }
  if (judgement.outcome == TestOutcome::Ok && time_options.has_value() && time_options->enforce &&
      exec_time.has_value() &&
      *exec_time >= thresholds_for_kind(*time_options, test.kind).critical) {
    judgement.outcome = TestOutcome::TimeLimitExceeded;
  }
  return judgement;
}

std::string log_line(const CompletedTest& result) {
  std::string line;
  switch (result.outcome) {
    case TestOutcome::Ok:
      line = "ok";
      break;
    case TestOutcome::Failed:
      line = "failed";
      break;
    case TestOutcome::FailedWithMessage:
      line = "failed: " + result.message;
      break;
    case TestOutcome::Ignored:
      line = "ignored";
      if (result.descriptor.ignore_message.has_value()) {
        line += ": ";
        line += *result.descriptor.ignore_message;
      }
      break;
    case TestOutcome::TimeLimitExceeded:
      line = "failed (time limit exceeded)";
      break;
  }
  line += ' ';
  line += result.descriptor.name;
  if (result.exec_time.has_value()) {
    line += " <" + format_seconds(*result.exec_time, 3) + "s>";
  }
  line += '\n';
  return line;
}

void record_result(RunTally& tally, CompletedTest result, bool measured) {
  TallyEntry entry{std::move(result.descriptor), std::move(result.captured_output)};
  switch (result.outcome) {
    case TestOutcome::Ok:
      ++(measured ? tally.measured : tally.passed);
      tally.successes.push_back(std::move(entry));
      break;
    case TestOutcome::Failed:
      ++tally.failed;
      tally.failures.push_back(std::move(entry));
      break;
    case TestOutcome::FailedWithMessage:
      ++tally.failed;
      entry.captured_output += "note: " + result.message;
      tally.failures.push_back(std::move(entry));
      break;
    case TestOutcome::Ignored:
      ++tally.ignored;
      tally.ignores.push_back(std::move(entry));
      break;
    case TestOutcome::TimeLimitExceeded:
      ++tally.failed;
      tally.time_failures.push_back(std::move(entry));
      break;
  }
}

namespace {

struct Job {
  std::size_t slot = 0;
  // A copy: a case abandoned under --fail-fast may outlive the run's list of cases.
  TestDescriptor test;
  CaseSettings settings;
};

struct FinishedCase {
  std::size_t slot = 0;
  CaseRun run;
};

// Worker threads that each run one case at a time and hand the results back in the order the
// cases finish. Threads are created as cases need them, up to the worker count.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  ~WorkerPool() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
    }
    shared_->job_ready.notify_all();
    // Cases still running were abandoned (--fail-fast, or an error ended the run); their
    // threads are left to end with the process.
    const bool abandoned = in_flight_ > 0;
    for (std::thread& thread : threads_) {
      if (abandoned) {
        thread.detach();
      } else {
        thread.join();
      }
    }
  }

  // Hands the case to a worker thread. Returns false when the platform would not create
  // another thread for now, in which case the caller runs the case itself.
  bool start(Job job) {
    if (in_flight_ >= threads_.size()) {
      if (threads_.size() >= max_threads_) {
        throw InternalFailure{"more cases started than there are worker threads"};
      }
      try {
        threads_.emplace_back([shared = shared_] { work(*shared); });
      } catch (const std::system_error& error) {
        if (error.code() == std::errc::resource_unavailable_try_again) {
          return false;
        }
        throw InternalFailure{"failed to spawn thread to run test: " + error.code().message() +
                              " (os error " + std::to_string(error.code().value()) + ")"};
      }
    }
    {
      std::lock_guard lock(shared_->mutex);
      shared_->jobs.push_back(std::move(job));
      shared_->jobs_waiting.store(shared_->jobs.size(), std::memory_order_release);
    }
    shared_->job_ready.notify_one();
    ++in_flight_;
    return true;
  }

  // The next finished case, waiting for it until the deadline when there is one; nothing when
  // the deadline passed first.
  std::optional<FinishedCase> next_finished(std::optional<Clock::time_point> deadline) {
    spin_until_nonzero(shared_->results_waiting);
    std::unique_lock lock(shared_->mutex);
    const auto has_result = [this] { return !shared_->finished.empty(); };
    if (deadline.has_value()) {
      if (!shared_->finished_ready.wait_until(lock, *deadline, has_result)) {
        return std::nullopt;
      }
    } else {
      shared_->finished_ready.wait(lock, has_result);
    }
    FinishedCase finished = std::move(shared_->finished.front());
    shared_->finished.pop_front();
    shared_->results_waiting.store(shared_->finished.size(), std::memory_order_release);
    --in_flight_;
    return finished;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable job_ready;
    std::condition_variable finished_ready;
    std::deque<Job> jobs;
    std::deque<FinishedCase> finished;
    bool stopping = false;
    // The sizes of the two queues, readable without the lock, for the short spin below.
    std::atomic<std::size_t> jobs_waiting{0};
    std::atomic<std::size_t> results_waiting{0};
  };

  // Waking a sleeping thread costs far more than a short case takes to run, so a thread about
  // to wait first watches the queue for a moment; only then does it sleep on the condition.
  static void spin_until_nonzero(const std::atomic<std::size_t>& count) {
    const auto give_up = Clock::now() + SPIN_BEFORE_SLEEPING;
    while (count.load(std::memory_order_acquire) == 0 && Clock::now() < give_up) {
    }
  }

  static void work(Shared& shared) {
    for (;;) {
      Job job;
      spin_until_nonzero(shared.jobs_waiting);
      {
        std::unique_lock lock(shared.mutex);
        shared.job_ready.wait(lock, [&] { return shared.stopping || !shared.jobs.empty(); });
        if (shared.jobs.empty()) {
          return;
        }
        job = std::move(shared.jobs.front());
        shared.jobs.pop_front();
        shared.jobs_waiting.store(shared.jobs.size(), std::memory_order_release);
      }
      CaseRun run = run_case(job.test, job.settings);
      {
        std::lock_guard lock(shared.mutex);
        shared.finished.push_back(FinishedCase{job.slot, std::move(run)});
        shared.results_waiting.store(shared.finished.size(), std::memory_order_release);
      }
      shared.finished_ready.notify_one();
    }
  }

  std::size_t max_threads_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::thread> threads_;
  std::size_t in_flight_ = 0;  // handed to a worker and not yet collected
};

struct RunningCase {
  std::size_t slot = 0;
  Clock::time_point warn_at;
  bool warned = false;
};

bool is_failure(TestOutcome outcome) {
  return outcome == TestOutcome::Failed || outcome == TestOutcome::FailedWithMessage ||
         outcome == TestOutcome::TimeLimitExceeded;
}

}  // namespace

bool execute_run(const RunOptions& options, std::span<const TestDescriptor> registry,
                 std::size_t workers, Reporter& reporter, OutputStream* log_file,
                 const std::function<void()>& show_reports) {
  const auto run_start = Clock::now();
  std::vector<TestDescriptor> tests = select_tests(options, registry);
  const std::optional<std::uint64_t> seed = run_shuffle_seed(options);
  if (seed.has_value()) {
    tests = shuffle_tests(*seed, std::move(tests));
  }
  const bool multithreaded = workers > 1;

  RunTally tally;
  tally.total = tests.size();
  tally.filtered_out = registry.size() - tests.size();
  tally.display_output = options.show_output;
  tally.log_file = log_file;
  reporter.run_start(tally.total, seed);

  const auto show = [&] {
    if (show_reports) {
      show_reports();
    }
  };
  const bool report_times = options.time_options.has_value();
  // Reports one result: the log line, then the reporters, then the tally. Returns true when
  // --fail-fast ends the run here.
  const auto report = [&](const TestDescriptor& test, const Judgement& judgement,
                          std::optional<std::chrono::nanoseconds> exec_time,
                          std::string captured_output) {
    CompletedTest completed{.descriptor = test,
                            .outcome = judgement.outcome,
                            .message = judgement.message,
                            .exec_time = exec_time,
                            .captured_output = std::move(captured_output)};
    if (log_file != nullptr) {
      log_file->write(log_line(completed));
    }
    reporter.test_result(completed, tally);
    const bool measured = options.bench && is_benchmark(test);
    record_result(tally, std::move(completed), measured);
    return options.fail_fast && is_failure(judgement.outcome);
  };
  const auto report_finished = [&](FinishedCase finished) {
    const TestDescriptor& test = tests[finished.slot];
    const std::optional<std::chrono::nanoseconds> exec_time =
        report_times ? std::optional(finished.run.exec_time) : std::nullopt;
    return report(test, judge_outcome(test, finished.run.body, exec_time, options.time_options),
                  exec_time, std::move(finished.run.captured_output));
  };

  const CaseSettings worker_settings{.capture = !options.no_capture,
                                     .measure_benchmark = options.bench};
  // Installed without --no-capture too: uncaptured output then reaches the console as it is
  // written, in order with the report, instead of waiting in the streams' buffers.
  StreamCapture capture;
  WorkerPool pool(workers);
  std::vector<RunningCase> running;
  std::size_t next = 0;
  bool cut_short = false;
  while (!cut_short) {
    while (!cut_short && running.size() < workers && next < tests.size()) {
      const std::size_t slot = next++;
      const TestDescriptor& test = tests[slot];
      if (test.ignore || (!options.run_tests && !is_benchmark(test))) {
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
      if (pool.start(Job{slot, test, worker_settings})) {
        running.push_back(RunningCase{slot, started + TIMEOUT_WARNING_AFTER});
        if (start_first) {
          reporter.test_start(test);
        }
        continue;
      }
      if (start_first) {
        reporter.test_start(test);
      }
      show();
      // The platform would not give another thread: the case runs on this one.
      CaseSettings here = worker_settings;
      here.name_system_thread = false;
      CaseRun run = run_case(test, here);
      claim_main_thread();
      cut_short = report_finished(FinishedCase{slot, std::move(run)});
    }
    if (cut_short || running.empty()) {
      break;
    }
    std::optional<Clock::time_point> deadline;
    if (multithreaded) {
      for (const RunningCase& entry : running) {
        if (!entry.warned && (!deadline.has_value() || entry.warn_at < *deadline)) {
          deadline = entry.warn_at;
        }
      }
    }
    show();
    std::optional<FinishedCase> finished = pool.next_finished(deadline);
    if (!finished.has_value()) {
      const auto now = Clock::now();
      for (RunningCase& entry : running) {
        if (!entry.warned && entry.warn_at <= now) {
          entry.warned = true;
          reporter.test_timeout(tests[entry.slot]);
        }
      }
      continue;
    }
    std::erase_if(running, [&](const RunningCase& entry) { return entry.slot == finished->slot; });
    cut_short = report_finished(std::move(*finished));
  }

  if (cut_short && !running.empty()) {
    // Abandoned cases may still print until the process ends; the buffers must outlive them.
    capture.leave_installed();
  }
  if (!cut_short && tally.passed + tally.failed + tally.ignored + tally.measured != tally.total) {
    throw InternalFailure{
        "the run counted " +
        std::to_string(tally.passed + tally.failed + tally.ignored + tally.measured) +
        " results for " + std::to_string(tally.total) + " selected tests"};
  }
  tally.elapsed = Clock::now() - run_start;
  return reporter.run_finish(tally);
}

}  // namespace testrun
