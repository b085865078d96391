// The report events of a listing and a run, and the records they carry. One implementation
// per output format; only the runner's main thread calls a reporter, in the order the events
// are declared here. Every operation may throw IoError.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/stray_output.hpp"
#include "cli/options.hpp"
#include "reports/failure_report.hpp"
#include "reports/output.hpp"
#include "testrun/table.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// Skipped: the case ended itself with testrun::skip; it is shown and counted as ignored, with
// its reason as the message.
enum class TestOutcome { Ok, Failed, FailedWithMessage, Ignored, TimeLimitExceeded, Skipped };

// The outcomes the tally counts as failed.
inline bool is_failure(TestOutcome outcome) {
  return outcome == TestOutcome::Failed || outcome == TestOutcome::FailedWithMessage ||
         outcome == TestOutcome::TimeLimitExceeded;
}

// What a case wrote, as the records of a run keep it: every record that holds it (the tally, a
// JUnit report) shares one copy of the bytes, which no longer change. Empty holds nothing.
class CapturedOutput {
 public:
  CapturedOutput() = default;
  explicit CapturedOutput(ChunkedBytes bytes)
      : bytes_(bytes.empty() ? nullptr : std::make_shared<const ChunkedBytes>(std::move(bytes))) {}
  explicit CapturedOutput(std::string_view text) : CapturedOutput(ChunkedBytes(text)) {}

  bool empty() const { return bytes_ == nullptr; }
  const ChunkedBytes& bytes() const { return bytes_ != nullptr ? *bytes_ : NO_BYTES; }

 private:
  static inline const ChunkedBytes NO_BYTES;
  std::shared_ptr<const ChunkedBytes> bytes_;
};

// Where and when a case ran, taken on the thread that ran it (only while a timeline is
// recorded): the worker numbered from 1, or 0 for the runner's own thread, and the moments it
// began and ended there, retries included.
struct CaseSpan {
  std::size_t worker = 0;
  std::chrono::steady_clock::time_point started = {};
  std::chrono::steady_clock::time_point ended = {};
};

// One finished test as it reaches the reporters.
struct CompletedTest {
  TestDescriptor descriptor = {};  // its ignore flag as selection left it
  TestOutcome outcome = TestOutcome::Ok;
  std::string message = {};  // FailedWithMessage: the failure; Skipped: the reason
  std::optional<std::chrono::nanoseconds> exec_time = {};  // only when time reporting is on
  // How long it ran, whenever a report writes it (time reporting, a JUnit document); zero when
  // no report does, as the clock is then not read, and for a case that never ran.
  std::chrono::nanoseconds measured_time{0};
  CapturedOutput captured_output = {};  // bytes, possibly empty
  // Failed after a check that let the case go on: every failed check of the case, in order.
  std::vector<FailedCheck> failed_checks = {};
  // A case that ran again after a failure: the tries that failed before the one reported, in
  // order. The outcome, message, time and output are the last try's.
  std::vector<FailedTry> failed_tries = {};
  // FailedWithMessage because the case ran past its time limit and was stopped.
  bool timed_out = false;
  // Failed by a body that ended at its failure (a check, an exception, a returned failure)
  // without failed checks before it: where it failed and the message of its failure report.
  std::optional<FailedCheck> failure = {};
  // Where and when it ran, when the run records a timeline and the case ran; valid during the
  // call, as the result is.
  const CaseSpan* span = nullptr;
};

// For a case that failed every one of several tries, "failed {n} of {n} tries"; else nothing.
inline std::optional<std::string> every_try_failed_text(
    TestOutcome outcome, const std::vector<FailedTry>& failed_tries) {
  if (!is_failure(outcome) || failed_tries.empty()) {
    return std::nullopt;
  }
  return tries_text(failed_tries.size() + 1, failed_tries.size() + 1);
}

struct TallyEntry {
  TestDescriptor descriptor = {};
  CapturedOutput captured_output = {};
  std::string note = {};  // shown after the output: "note: {message}" of a failure with one
};

// The state of a run, owned by the run and handed read-only to the reporters.
struct RunTally {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;  // Failed, FailedWithMessage and TimeLimitExceeded
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::size_t flaky = 0;  // passed after failed tries; also counted as passed
  std::optional<std::chrono::nanoseconds> elapsed = {};  // set once the run completes
  std::vector<TallyEntry> failures = {};
  std::vector<TallyEntry> successes = {};  // kept only under --show-output
  std::vector<TallyEntry> ignores = {};
  std::vector<TallyEntry> time_failures = {};
  bool display_output = false;  // --show-output
  OutputStream* log_file = nullptr;
  // Set when a crash, an early exit or --fail-fast ended the run: the selected tests that got
  // no result, and which they are, in start order (pointers into the run's selection, valid
  // until run_finish returns).
  std::size_t not_run = 0;
  std::span<const TestDescriptor* const> not_run_tests = {};
  // A crash or an exit that no test can be blamed for (a thread a finished test started, say)
  // fails the run, whatever its tests did.
  bool failed_outside_the_tests = false;
  std::vector<StrayOutput> stray_output = {};  // in the order written
};

// The state of a listing.
struct ListTally {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
  OutputStream* log_file = nullptr;
};

// True when no test of the run failed, nor the run outside them: the run's success, which
// run_finish reports.
inline bool run_succeeded(const RunTally& tally) {
  return tally.failed == 0 && !tally.failed_outside_the_tests;
}

// Every event does nothing by default, so a format overrides only the events it writes.
// Descriptors are small values whose texts belong to the registry, which outlives every
// listing and run; a copied descriptor therefore stays valid.
class Reporter {
 public:
  virtual ~Reporter() = default;

  // A listing begins.
  virtual void discovery_start() {}
  // One listed entry; kind_word is "test" or "benchmark". The descriptor reference and
  // kind_word are valid during the call only.
  virtual void test_discovered(const TestDescriptor& /*test*/, std::string_view /*kind_word*/) {}
  // The listing ends. The tally is valid during the call only.
  virtual void discovery_finish(const ListTally& /*tally*/) {}

  // A run begins; the seed is present when the order is shuffled.
  virtual void run_start(std::size_t /*test_count*/,
                         std::optional<std::uint64_t> /*shuffle_seed*/) {}
  // A test is about to be started. The descriptor reference stays valid until run_finish
  // returns.
  virtual void test_start(const TestDescriptor& /*test*/) {}
  // A test has been running for 60 seconds (only with several worker threads). The descriptor
  // reference stays valid until run_finish returns.
  virtual void test_timeout(const TestDescriptor& /*test*/) {}
  // A test finished; the tally does not yet count it. The result is valid during the call
  // only (copy its message and output to keep them); the tally stays valid until run_finish
  // returns, but changes after this call.
  virtual void test_result(const CompletedTest& /*result*/, const RunTally& /*tally*/) {}
  // The run ends; returns the run's success. The tally is valid during the call only.
  virtual bool run_finish(const RunTally& tally) { return run_succeeded(tally); }
};

// The reporters of the four formats; each writes to out for its lifetime. A listing uses the
// pretty (also for junit), terse or json reporter, never with colour or time options.
std::unique_ptr<Reporter> make_pretty_reporter(OutputStream& out, bool use_color,
                                               bool multithreaded,
                                               std::optional<TimeOptions> time_options);
std::unique_ptr<Reporter> make_terse_reporter(OutputStream& out, bool use_color,
                                              bool multithreaded);
std::unique_ptr<Reporter> make_json_reporter(OutputStream& out);
std::unique_ptr<Reporter> make_junit_reporter(OutputStream& out);

}  // namespace testrun
