/*
 * Turns the end of a body into one outcome by rules tried in order: failed checks first, then a
 * skip, then the should_panic mode. The first two return at once, so the time limit at the end can
 * only turn an Ok into a failure and never replaces another outcome.
 */
#include "model/judgement.hpp"

#include "testrun/debug_repr.hpp"

namespace testrun {

Judgement judge_outcome(const TestDescriptor& test, const BodyOutcome& body,
                        std::optional<std::chrono::nanoseconds> exec_time,
                        const std::optional<TimeOptions>& time_options) {
  Judgement judgement;
  // Must come before the skip and the mode: a case that skips itself after a failed expectation
  // still fails, and should_panic cannot turn such a failure into Ok.
  if (!body.failed_checks.empty()) {
    judgement.outcome = TestOutcome::Failed;
    judgement.failed_checks = body.failed_checks;
    return judgement;
  }
  if (body.end == BodyEnd::skipped) {
    judgement.outcome = TestOutcome::Skipped;
    judgement.message = body.text;
    return judgement;
  }
  // Skips have to be gone by here, as this test would count them as failures.
  const bool failed = body.end != BodyEnd::completed;
  switch (test.should_panic.mode) {
    case ShouldPanicMode::no:
      judgement.outcome = failed ? TestOutcome::Failed : TestOutcome::Ok;
      if (failed) {
        judgement.failure = FailedCheck{body.position, report_message(body)};
      }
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
  // Reaching the threshold exactly is already too long. This also covers a should_panic case that
  // failed as expected.
  if (judgement.outcome == TestOutcome::Ok && time_options.has_value() && time_options->enforce &&
      exec_time.has_value() &&
      *exec_time >= thresholds_for_kind(*time_options, test.kind).critical) {
    judgement.outcome = TestOutcome::TimeLimitExceeded;
  }
  return judgement;
}

}  // namespace testrun
