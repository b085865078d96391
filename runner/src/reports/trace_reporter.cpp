/*
 * Turns reporter events into timeline slices and markers and streams them into a report file.
 * Construction opens the file and writes the start marker, run_start adds the runner's own steps,
 * each result adds a slice, and run_finish closes the document before completing the file.
 */
#include "reports/trace_reporter.hpp"

#include "platform/fatal_events.hpp"
#include "reports/report_file.hpp"
#include "reports/trace_events.hpp"

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

class TraceFileReporter final : public Reporter {
 public:
  TraceFileReporter(const std::string& path, Clock::time_point process_start)
      : file_(path),
        process_start_(process_start),
        run_began_(Clock::now()),
        document_(std::min(process_start_, run_began_), platform::process_id(), file_.out()) {
    document_.marker({.name = "run start", .at = run_began_, .global = true});
  }

  void run_start(std::size_t /*test_count*/, std::optional<std::uint64_t> /*seed*/) override {
    write_steps(Clock::now());
  }
  void test_timeout(const TestDescriptor& test) override {
    document_.marker(
        {.name = "running for over 60 seconds", .at = Clock::now(), .case_name = test.name});
  }
  void test_result(const CaseResult& result, const RunTally& /*tally*/) override {
    // The final try is added to the failed ones: two failed tries and then a pass give 3.
    TimelineSlice slice{.name = result.descriptor.name,
                        .outcome = trace_outcome(result),
                        .tries = result.failed_tries.size() + 1};
    if (result.span != nullptr) {
      slice.track = result.span->worker;
      slice.begin = result.span->started;
      slice.end = result.span->ended;
    } else {
      slice.begin = slice.end = Clock::now();
      slice.ran = false;
    }
    document_.slice(slice);
  }
  void run_finish(const RunTally& /*tally*/) override {
    // A run that ends before run_start still gets its steps, with a selection slice that ends the
    // moment it begins.
    if (!steps_written_) {
      write_steps(run_began_);
    }
    document_.finish();
    file_.complete();
  }

 private:
  // The runner's own steps, once selection is done (or the run ends before it is).
  void write_steps(Clock::time_point selected) {
    document_.slice({.name = "start-up", .begin = process_start_, .end = run_began_});
    document_.slice({.name = "set-up and selection", .begin = run_began_, .end = selected});
    document_.marker({.name = "selection done", .at = selected, .global = true});
    steps_written_ = true;
  }

  ReportFile file_;
  Clock::time_point process_start_;
  Clock::time_point run_began_;
  TraceDocument document_;
  bool steps_written_ = false;
};

}  // namespace

// The words must be non-empty and need no JSON escapes: the document takes an empty outcome for a
// runner step and writes the others unescaped.
std::string_view trace_outcome(const CaseResult& result) {
  switch (result.outcome) {
    case TestOutcome::Ok:
      return "ok";
    case TestOutcome::Ignored:
      return "ignored";
    case TestOutcome::Skipped:
      return "skipped";
    case TestOutcome::TimeLimitExceeded:
      return "too slow";
    case TestOutcome::Failed:
    case TestOutcome::FailedWithMessage:
      break;
  }
  return result.timed_out ? "stopped at its time limit" : "failed";
}

std::unique_ptr<Reporter> make_trace_file_reporter(const std::string& path,
                                                   Clock::time_point process_start) {
  return std::make_unique<TraceFileReporter>(path, process_start);
}

}  // namespace testrun
