/*
 * Puts finished results into the forms a run keeps: a log line for each, and a tally of counters
 * and entry lists from which the verdict is drawn. Results are recorded one by one into the same
 * tally, and the verdict reads only what has been counted by then.
 */
#include "model/tally.hpp"

#include <optional>
#include <string>
#include <utility>

#include "model/time_rules.hpp"

namespace testrun {

std::string log_line(const CaseResult& result) {
  std::string line;
  switch (result.outcome) {
    case TestOutcome::Ok:
      line = "ok";
      break;
    case TestOutcome::Failed:
      line = "failed";
      break;
    case TestOutcome::FailedWithMessage:
      line = "failed: " + result.message;
      break;
    case TestOutcome::Ignored:
      line = "ignored";
      if (result.descriptor.ignore_message.has_value()) {
        line += ": ";
        line += *result.descriptor.ignore_message;
      }
      break;
    case TestOutcome::TimeLimitExceeded:
      line = "failed (time limit exceeded)";
      break;
    case TestOutcome::Skipped:
      line = result.message.empty() ? "ignored" : "ignored: " + result.message;
      break;
  }
  line += ' ';
  line += result.descriptor.name;
  if (result.exec_time.has_value()) {
    line += " <" + format_seconds(*result.exec_time, 3) + "s>";
  }
  line += '\n';
  return line;
}

RunVerdict verdict_of(const RunTally& tally) {
  if (!run_succeeded(tally)) {
    return RunVerdict::failed;
  }
  // Needs at least one ignored case: with 0 passed, 0 measured and 3 ignored the run is
  // only_skipped, but a successful run that counted nothing is passed.
  const bool only_skipped = tally.passed == 0 && tally.measured == 0 && tally.ignored > 0;
  return only_skipped ? RunVerdict::only_skipped : RunVerdict::passed;
}

void record_result(RunTally& tally, CaseResult result, bool measured) {
  // Moves the descriptor and output out of result, so code below must take them from entry; the
  // outcome, message and failed tries are still intact.
  TallyEntry entry{.descriptor = std::move(result.descriptor),
                   .captured_output = std::move(result.captured_output)};
  // A case that failed every one of several tries says so after its other notes.
  const std::optional<std::string> every_try_failed =
      every_try_failed_text(result.outcome, result.failed_tries);
  if (every_try_failed.has_value()) {
    entry.note = "note: " + *every_try_failed;
  }
  switch (result.outcome) {
    case TestOutcome::Ok:
      ++(measured ? tally.measured : tally.passed);
      // An Ok after failed tries is flaky as well as passed or measured, so flaky is no separate
      // share of the total.
      if (!result.failed_tries.empty()) {
        ++tally.flaky;
      }
      // Only --show-output reports successes; a long run keeps no memory for them otherwise.
      if (tally.display_output) {
        tally.successes.push_back(std::move(entry));
      }
      break;
    case TestOutcome::Failed:
      ++tally.failed;
      tally.failures.push_back(std::move(entry));
      break;
    case TestOutcome::FailedWithMessage:
      ++tally.failed;
      // Puts the failure before the tries note set above: message "m" after two failed tries gives
      // "note: m", then "note: failed 3 of 3 tries" on the next line.
      entry.note = "note: " + result.message + (entry.note.empty() ? "" : "\n") + entry.note;
      tally.failures.push_back(std::move(entry));
      break;
    case TestOutcome::Ignored:
    case TestOutcome::Skipped:
      ++tally.ignored;
      tally.ignores.push_back(std::move(entry));
      break;
    case TestOutcome::TimeLimitExceeded:
      ++tally.failed;
      tally.time_failures.push_back(std::move(entry));
      break;
  }
}

}  // namespace testrun
