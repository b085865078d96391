// The run's tally: the results counted so far and the lists the end of a run shows, and the
// log file's line for each result.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/case_result.hpp"
#include "model/stray_output.hpp"
#include "testrun/case_descriptor.hpp"

namespace testrun {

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

// True when no test of the run failed, nor the run outside them: the run's success.
inline bool run_succeeded(const RunTally& tally) {
  return tally.failed == 0 && !tally.failed_outside_the_tests;
}

// How a run went, from its tally, for the exit status.
enum class RunVerdict {
  passed,
  failed,
  // Passed with no case passed or measured, and at least one ignored or skipped at run time.
  only_skipped,
};

RunVerdict verdict_of(const RunTally& tally);

// The log file's line for one result.
std::string log_line(const CaseResult& result);

// Counts a result into the tally; successes are listed only under --show-output. A measured
// benchmark counts as measured, not passed. Works in place: copying the lists of a long run for
// every result would make the run quadratic.
void record_result(RunTally& tally, CaseResult result, bool measured);

}  // namespace testrun
