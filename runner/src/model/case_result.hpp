// The result of one case: its outcome and what the reports show of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/failed_check.hpp"
#include "testrun/case_descriptor.hpp"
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
struct CaseResult {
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

// What a case that got no result is told as, when a run ends early: one that started, under
// --fail-fast or after an interrupt of a run that goes on elsewhere, as those never started are.
inline constexpr std::string_view NOT_RUN_TEXT = "not run: the run ended early";

// For a case that failed every one of several tries, "failed {n} of {n} tries"; else nothing.
inline std::optional<std::string> every_try_failed_text(
    TestOutcome outcome, const std::vector<FailedTry>& failed_tries) {
  if (!is_failure(outcome) || failed_tries.empty()) {
    return std::nullopt;
  }
  return tries_text(failed_tries.size() + 1, failed_tries.size() + 1);
}

}  // namespace testrun
