#include "run/case_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/exit_status.hpp"
#include "capture/capture.hpp"
#include "capture/descriptor_capture.hpp"
#include "check/death_check.hpp"
#include "check/failure_sink.hpp"
#include "model/judgement.hpp"
#include "platform/case_damage.hpp"
#include "platform/fatal_events.hpp"
#include "platform/platform.hpp"
#include "platform/standard_streams.hpp"
#include "reports/failure_report.hpp"
#include "run/case_checks.hpp"
#include "run/case_thread.hpp"
#include "run/memory_set_aside.hpp"
#include "run/thrown_outcome.hpp"
#include "testrun/bencher.hpp"

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

ReportPosition descriptor_position(const TestDescriptor& test) {
  return ReportPosition{test.source_path, test.start_line, test.start_col};
}

BodyOutcome run_body(const TestDescriptor& test, const CaseSettings& settings) {
  BodyOutcome outcome{.position = descriptor_position(test)};
  try {
    if (const auto* function = std::get_if<TestFunction>(&test.function)) {
      TestResult result = (*function)();
      if (result.failure.has_value()) {
        outcome.end = BodyEnd::failed;
        outcome.text = std::move(*result.failure);
      }
    } else if (const auto* body = std::get_if<CaseBody>(&test.function)) {
      (*body)();
    } else if (const auto* indexed = std::get_if<IndexedBody>(&test.function)) {
      indexed->body(indexed->index);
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
  } catch (...) {
    outcome = outcome_of_thrown_value(test);
  }
  return outcome;
}

// A copy of the process that the case's body forked has come to the end of that body. Back in
// the runner it would wait for ever on cases that only the run's own process hands out, or
// report in its place; it ends here instead, as a program would at the end of main, with what
// it wrote through C's stdio flushed (what it wrote to the C++ streams was captured in its own
// memory and goes with it).
[[noreturn]] void end_forked_copy(const BodyOutcome& outcome) {
  // Another thread of the run may have held a stream's lock when the copy was made: a held
  // stream is left as it is.
  platform::flush_c_output(false);
  const std::vector<FailedCheck>& checks = outcome.failed_checks;
  if (checks.empty() && !body_failed(outcome)) {
    platform::end_process_now(SUCCESS_EXIT_STATUS);
  }
  // The reports of failed expectations went into the copy's own memory: they are written again.
  if (checks.empty()) {
    platform::write_in_handler(platform::current_standard_error(),
                               report_failure_here(outcome.position, report_message(outcome)));
  }
  for (const FailedCheck& check : checks) {
    platform::write_in_handler(platform::current_standard_error(),
                               report_failure_here(check.position, check.message));
  }
  platform::end_process_now(FAILURE_EXIT_STATUS);
}

// Every failed check of a case that went on after one, in the order they failed.
void add_failed_checks(CaseChecks& checks, BodyOutcome& outcome) {
  if (checks.failed().empty()) {
    return;
  }
  const std::size_t ending_at = checks.ending_reported_after().value_or(checks.failed().size());
  std::vector<FailedCheck> failed = checks.take_failed();
  if (body_failed(outcome)) {
    failed.insert(failed.begin() + static_cast<std::ptrdiff_t>(ending_at),
                  FailedCheck{outcome.position, report_message(outcome)});
  }
  outcome.failed_checks = std::move(failed);
}

// What the case did to the process that the runner undid (a descriptor of the runner's it closed,
// a signal action it left changed) fails it, after its other failures.
void add_damage_failure(const TestDescriptor& test, BodyOutcome& outcome) {
  std::string message = platform::take_case_damage();
  if (message.empty()) {
    return;
  }
  FailedCheck damage{descriptor_position(test), std::move(message)};
  if (!outcome.failed_checks.empty()) {
    outcome.failed_checks.push_back(std::move(damage));
  } else if (body_failed(outcome)) {
    outcome.failed_checks.push_back(FailedCheck{outcome.position, report_message(outcome)});
    outcome.failed_checks.push_back(std::move(damage));
  } else {
    outcome.end = BodyEnd::failed;
    outcome.text = std::move(damage.message);
    outcome.position = damage.position;
  }
}

// Writes the failure report into the case's output, or to standard error without capture. A
// case that took all the memory there is and kept it leaves none to build the report with: the
// memory set aside is given back for it, and should even that not do, the case goes back
// without its report (the result still carries its message).
void add_failure_report(const BodyOutcome& outcome, const CaseSettings& settings, CaseRun& run) {
  for (;;) {
    try {
      const std::string report = report_failure_here(outcome.position, report_message(outcome));
      if (settings.capture) {
        run.captured_output.append(report);
      } else {
        std::cerr << report << std::flush;
      }
      return;
    } catch (const std::bad_alloc&) {
      if (!give_back_memory_set_aside()) {
        return;
      }
    }
  }
}

// A try's judgement, the one its result gets when it is the last.
Judgement judge_try(const TestDescriptor& test, const BodyOutcome& outcome, const CaseRun& run,
                    const CaseSettings& settings) {
  const std::optional<std::chrono::nanoseconds> exec_time =
      settings.measure_time ? std::optional(run.exec_time) : std::nullopt;
  return judge_outcome(test, outcome, exec_time, settings.time_options);
}

// When the case's time limit passes, counted from now, where the run watches one and the case
// has one: its own, else the run's. No clock is read otherwise.
std::optional<Clock::time_point> time_limit_end(const TestDescriptor& test,
                                                const CaseSettings& settings) {
  if (!settings.watch_time_limits) {
    return std::nullopt;
  }
  const std::optional<std::chrono::microseconds> limit =
      time_limit_of(test, settings.case_time_limit);
  if (!limit.has_value()) {
    return std::nullopt;
  }
  return Clock::now() + *limit;
}

// Ends a failed try before the case runs again: its failures are kept, its output is dropped
// (without capture it went to the console as it was written, followed by its failure report
// there), and the capture at the descriptors begins anew.
void end_failed_try(const TestDescriptor& test, BodyOutcome& outcome,
                    std::optional<std::size_t> ending_reported_after, const CaseSettings& settings,
                    std::size_t case_index, CaseRun& run) {
  FailedTry failed;
  if (!outcome.failed_checks.empty()) {
    failed.failures = std::move(outcome.failed_checks);
  } else if (body_failed(outcome)) {
    failed.failures.push_back(FailedCheck{outcome.position, report_message(outcome)});
  }
  run.failed_tries.push_back(std::move(failed));
  if (settings.descriptors != nullptr) {
    settings.descriptors->case_ends(case_index);
    settings.descriptors->case_begins(case_index, test.name);
  }
  if (!settings.capture) {
    flush_standard_streams();
    if (body_failed(outcome) && !ending_reported_after.has_value()) {
      add_failure_report(outcome, settings, run);
    }
  }
  run.captured_output = ChunkedBytes();
}

}  // namespace

CaseRun run_case(const TestDescriptor& test, const CaseSettings& settings, std::size_t case_index,
                 const CaseEdges& edges) {
  set_current_thread_label(test.name);
  platform::runs_cases_on_this_thread();
  if (settings.name_system_thread) {
    platform::set_current_thread_name(test.name);
  }
  // Zero unless the case asks for retries; then a failed try runs again.
  const std::uint32_t retries = retries_of(test, settings.retries);
  // One limit for all its tries, as the run counts it.
  const std::optional<Clock::time_point> time_limit_at = time_limit_end(test, settings);
  CaseRun run;
  {
    std::optional<CaptureScope> capture;
    if (settings.capture) {
      capture.emplace(run.captured_output);
    }
    if (settings.mark_for_crashes) {
      mark_current_case(case_index);
    }
    if (settings.descriptors != nullptr && !edges.begun) {
      settings.descriptors->case_begins(case_index, test.name);
    }
    BodyOutcome outcome;
    std::optional<std::size_t> ending_reported_after;
    for (;;) {
      // Skipped when no report shows the time: beside a trivial case, two clock reads count.
      const auto start = settings.measure_time ? Clock::now() : Clock::time_point();
      CaseChecks checks(test);
      {
        const FailureSinkScope sink(checks);
        const DeathCheckCase death_checks(test.name, time_limit_at);
        outcome = run_body(test, settings);
      }
      ending_reported_after = checks.ending_reported_after();
      add_failed_checks(checks, outcome);
      if (platform::case_damage_noted()) {
        add_damage_failure(test, outcome);
      }
      if (platform::fork_generation() != settings.fork_generation) {
        end_forked_copy(outcome);
      }
      if (settings.measure_time) {
        run.exec_time = Clock::now() - start;
      }
      run.judgement = judge_try(test, outcome, run, settings);
      if (run.failed_tries.size() >= retries || !is_failure(run.judgement.outcome)) {
        break;
      }
      end_failed_try(test, outcome, ending_reported_after, settings, case_index, run);
    }
    if (settings.descriptors != nullptr) {
      // Before the failure report, which is the last thing a failed case writes.
      const std::optional<NextCase> next =
          edges.take_next != nullptr ? (*edges.take_next)() : std::nullopt;
      run.captured_output.append(next.has_value() ? settings.descriptors->case_switches(
                                                        case_index, next->case_index, next->name)
                                                  : settings.descriptors->case_ends(case_index));
    } else if (edges.take_next != nullptr) {
      (*edges.take_next)();
    }
    if (settings.mark_for_crashes) {
      clear_current_case();
    }
    if (!settings.capture) {
      // What the case wrote reaches the console before its failure report and its result.
      flush_standard_streams();
    }
    // A fixture case's failure is reported before its tear-down, when the body ends.
    if (body_failed(outcome) && !ending_reported_after.has_value()) {
      add_failure_report(outcome, settings, run);
    }
    run.body_end = outcome.end;
  }
  return run;
}

std::optional<std::chrono::microseconds> time_limit_of(
    const TestDescriptor& test, std::optional<std::chrono::microseconds> run_limit) {
  if (test.time_limit_microseconds == NO_TIME_LIMIT_GIVEN) {
    return run_limit;
  }
  if (test.time_limit_microseconds > 0) {
    return std::chrono::microseconds(test.time_limit_microseconds);
  }
  return std::nullopt;
}

bool is_benchmark(const TestDescriptor& test) {
  return std::holds_alternative<BenchFunction>(test.function);
}

std::uint32_t retries_of(const TestDescriptor& test, std::uint32_t run_retries) {
  if (is_benchmark(test) || test.should_panic.mode != ShouldPanicMode::no) {
    return 0;
  }
  return test.retries.value_or(run_retries);
}

}  // namespace testrun
