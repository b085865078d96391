// Judging how a case ended: its outcome from its should_panic mode, how its body ended and the
// time limits.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/body_outcome.hpp"
#include "model/case_result.hpp"
#include "model/failed_check.hpp"
#include "model/time_rules.hpp"
#include "testrun/case_descriptor.hpp"

namespace testrun {

struct Judgement {
  TestOutcome outcome = TestOutcome::Ok;
  std::string message;  // FailedWithMessage: the failure; Skipped: the reason
  std::vector<FailedCheck> failed_checks = {};  // Failed after a failed expectation
  std::optional<FailedCheck> failure = {};      // Failed at the body's end (CaseResult)
};

// The outcome of a case from how its body ended and its should_panic mode: a failed
// expectation fails the case whatever its mode, a skip makes it Skipped, and otherwise the mode
// judges the body's end. An Ok outcome fails with TimeLimitExceeded when the time options
// enforce limits and the time reached the critical threshold.
Judgement judge_outcome(const TestDescriptor& test, const BodyOutcome& body,
                        std::optional<std::chrono::nanoseconds> exec_time,
                        const std::optional<TimeOptions>& time_options);

}  // namespace testrun
