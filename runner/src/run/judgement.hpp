// Judging how a case ended: its outcome from its should_panic mode, how its body ended and the
// time limits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/options.hpp"
#include "reports/reporter.hpp"
#include "run/case_runner.hpp"
#include "testrun/table.hpp"

namespace testrun {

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

}  // namespace testrun
