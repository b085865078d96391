/*
 * Turns every finished case into a CaseResult and sends it down one path, deliver, which logs it,
 * reports it and counts it in the tally. Both take overloads and take_ignored end there, while
 * take_not_run and count_never_started bypass it and raise only the not-run figures. The tally is
 * the shared state: the reporter is handed it with each result, and progress and counted are read
 * from it. begin comes before the first case and finish after the last, since finish passes the
 * complete tally to the reporter.
 */
#include "run/result_desk.hpp"

#include <string>
#include <utility>

#include "run/case_runner.hpp"

namespace testrun {

DeskSettings desk_settings(const RunOptions& options) {
  return DeskSettings{.report_times = options.time_options.has_value(),
                      .fail_fast = options.fail_fast,
                      .bench = options.bench,
                      .show_output = options.show_output};
}

// The log file, held stream and status line may each be null, and are checked before use. The desk
// owns none of them, nor the reporter, so all must outlive it.
ResultDesk::ResultDesk(const DeskSettings& settings, std::size_t total, std::size_t filtered_out,
                       Reporter& reporter, OutputStream* log_file, HeldOutput* held_reports,
                       StatusLine* status)
    : settings_(settings),
      reporter_(reporter),
      log_file_(log_file),
      held_reports_(held_reports),
      status_(status),
      tally_{.total = total, .filtered_out = filtered_out, .display_output = settings.show_output} {
}

void ResultDesk::begin(std::optional<std::uint64_t> seed) {
  reporter_.run_start(tally_.total, seed);
  flush_held_reports();
}

void ResultDesk::case_started(const TestDescriptor& test) {
  reporter_.test_start(test);
}

void ResultDesk::case_running_long(const TestDescriptor& test) {
  reporter_.test_timeout(test);
}

// An ignored case gets no exec_time even when times are reported, and a missing measured time
// becomes zero. The result's span points into finish, so it is valid only as long as the caller's
// object.
bool ResultDesk::take(const TestDescriptor& test, CaseFinish&& finish) {
  const TestOutcome outcome = finish.judgement.outcome;
  return deliver(
      test, CaseResult{.descriptor = test,
                       .outcome = outcome,
                       .message = std::move(finish.judgement.message),
                       .exec_time = settings_.report_times && outcome != TestOutcome::Ignored
                                        ? finish.measured_time
                                        : std::nullopt,
                       .measured_time = finish.measured_time.value_or(std::chrono::nanoseconds(0)),
                       .captured_output = CapturedOutput(std::move(finish.captured_output)),
                       .failed_checks = std::move(finish.judgement.failed_checks),
                       .failed_tries = std::move(finish.failed_tries),
                       .timed_out = finish.timed_out,
                       .failure = std::move(finish.judgement.failure),
                       .span = finish.span.has_value() ? &*finish.span : nullptr});
}

// The case did run, so its time is there: with report_times off, a 3 ms run has no exec_time but
// still a measured_time of 3 ms.
bool ResultDesk::take(const TestDescriptor& test, CaseRun&& run) {
  // Made here rather than through a CaseFinish: a result of every case moves once less.
  return deliver(test, CaseResult{.descriptor = test,
                                  .outcome = run.judgement.outcome,
                                  .message = std::move(run.judgement.message),
                                  .exec_time = settings_.report_times ? std::optional(run.exec_time)
                                                                      : std::nullopt,
                                  .measured_time = run.exec_time,
                                  .captured_output = CapturedOutput(std::move(run.captured_output)),
                                  .failed_checks = std::move(run.judgement.failed_checks),
                                  .failed_tries = std::move(run.failed_tries),
                                  .failure = std::move(run.judgement.failure),
                                  .span = run.span.has_value() ? &*run.span : nullptr});
}

bool ResultDesk::deliver(const TestDescriptor& test, CaseResult&& result) {
  if (log_file_ != nullptr) {
    log_file_->write(log_line(result));
  }
  // The reporter sees the tally before this case is counted, so at the first result the counts do
  // not include it.
  reporter_.test_result(result, tally_);
  const bool measured = settings_.bench && is_benchmark(test);
  // Read before the result is moved into the tally on the next line.
  const bool failed = is_failure(result.outcome);
  record_result(tally_, std::move(result), measured);
  return settings_.fail_fast && failed;
}

bool ResultDesk::take_ignored(const TestDescriptor& test) {
  return take(test, CaseFinish{.judgement = {TestOutcome::Ignored, {}}});
}

void ResultDesk::take_not_run(const TestDescriptor& test) {
  const CaseResult completed{
      .descriptor = test, .outcome = TestOutcome::Skipped, .message = std::string(NOT_RUN_TEXT)};
  if (log_file_ != nullptr) {
    log_file_->write(log_line(completed));
  }
  reporter_.test_result(completed, tally_);
  // Counted here instead of through record_result, so counted() stays as it was and --fail-fast is
  // not consulted.
  ++tally_.not_run;
}

// Keeps a view, not a copy, and adds to the count: after two take_not_run calls, three tests here
// make not_run 5, though not_run_tests lists three.
void ResultDesk::count_never_started(std::span<const TestDescriptor* const> tests) {
  tally_.not_run_tests = tests;
  tally_.not_run += tests.size();
}

void ResultDesk::fail_outside_the_tests() {
  tally_.failed_outside_the_tests = true;
}

void ResultDesk::add_stray_output(StrayOutput stray) {
  tally_.stray_output.push_back(std::move(stray));
}

// Drops whatever add_stray_output collected before.
void ResultDesk::replace_stray_output(std::vector<StrayOutput> stray) {
  tally_.stray_output = std::move(stray);
}

RunProgress ResultDesk::progress() const {
  return RunProgress{.done = counted(), .total = tally_.total, .failed = tally_.failed};
}

void ResultDesk::flush_held_reports() {
  if (held_reports_ != nullptr) {
    held_reports_->write_out_held();
  }
}

void ResultDesk::finish(std::chrono::nanoseconds elapsed) {
  // Set first, because run_finish reads the tally.
  tally_.elapsed = elapsed;
  if (status_ != nullptr) {
    status_->end();
  }
  reporter_.run_finish(tally_);
  // Comes last, so that what run_finish wrote to the held stream goes out too.
  flush_held_reports();
}

std::optional<std::chrono::steady_clock::time_point> ResultDesk::held_reports_due() const {
  return held_reports_ != nullptr ? held_reports_->due() : std::nullopt;
}

// With 5 passed, 1 failed, 2 ignored and 3 not run this is 8. The run loop compares it with the
// number of selected cases when nothing cut the run short, and throws if they differ.
std::size_t ResultDesk::counted() const {
  return tally_.passed + tally_.failed + tally_.ignored + tally_.measured;
}

}  // namespace testrun
