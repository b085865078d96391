// The run: starting the selected cases on worker threads, judging how each ended, reporting
// the results in the order the cases finish, and keeping the tally.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "options.hpp"
#include "output.hpp"
#include "reporter.hpp"
#include "testrun/testrun.hpp"

namespace testrun {

// How a case's body ended.
enum class BodyEnd {
  completed,
  failed,               // with a text: a failed check, an exception's what(), a returned text
  failed_without_text,  // an exception that is not a std::exception
};

struct BodyOutcome {
  BodyEnd end = BodyEnd::completed;
  // failed: the failure message; failed_without_text: the type of the value thrown.
  std::string text;
};

// What running one case on a thread gave.
struct CaseRun {
  BodyOutcome body;
  std::chrono::nanoseconds exec_time{0};
  std::string captured_output;
};

struct CaseSettings {
  bool capture = true;
  bool measure_benchmark = false;  // --bench: a benchmark is measured rather than run once
  bool name_system_thread = true;  // the runner's own thread keeps its system name
};

// Runs the case's body on the calling thread, capturing its output when asked, and writes the
// failure report of a failed body into the captured output (or standard error).
CaseRun run_case(const TestDescriptor& test, const CaseSettings& settings);

struct Judgement {
  TestOutcome outcome = TestOutcome::Ok;
  std::string message;  // FailedWithMessage only
};

// The outcome of a case from its should_panic mode and how its body ended; an Ok outcome fails
// with TimeLimitExceeded when the time options enforce limits and the time reached the
// critical threshold.
Judgement judge_outcome(const TestDescriptor& test, const BodyOutcome& body,
                        std::optional<std::chrono::nanoseconds> exec_time,
                        const std::optional<TimeOptions>& time_options);

// The log file's line for one result.
std::string log_line(const CompletedTest& result);

// Counts a result into the tally. A measured benchmark counts as measured, not passed. Works
// in place: copying the lists of a long run for every result would make the run quadratic.
void record_result(RunTally& tally, CompletedTest result, bool measured);

// True when a benchmark function is the body of the row.
bool is_benchmark(const TestDescriptor& test);

// Runs the selected cases of the registry on up to `workers` threads at once and reports them
// through reporter, writing the log lines to log_file when there is one. show_reports, when
// given, is called whenever the run is about to wait for a case and before a case starts whose
// output is not captured: everything reported so far must then be visible. Returns the run's
// success. Throws IoError when a report or log line cannot be written and InternalFailure when
// the runner itself fails.
bool execute_run(const RunOptions& options, std::span<const TestDescriptor> registry,
                 std::size_t workers, Reporter& reporter, OutputStream* log_file,
                 const std::function<void()>& show_reports = {});

}  // namespace testrun
