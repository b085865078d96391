// The parts of a guarded run that its recovery works with after an ending: the completion of
// the reports (recovery/ending_completion.hpp) and the rest of the run in child processes
// (recovery/child_parts.hpp).
#pragma once

#include <cstddef>
#include <string>

#include "cli/options.hpp"
#include "run/result_desk.hpp"
#include "run/scheduler.hpp"
#include "run/selection.hpp"
#include "testrun/table.hpp"

namespace testrun {

struct RecoveredRun {
  const RunOptions& options;
  const Selection& tests;
  std::size_t workers = 1;
  ResultDesk& desk;
  const RunGuards& guards;
};

// A case that started and got no result, as failed with the message; true when --fail-fast
// ends the run here.
inline bool report_unfinished(ResultDesk& desk, const TestDescriptor& test,
                              const std::string& message) {
  return desk.take(test, CaseFinish{.judgement = {TestOutcome::FailedWithMessage, message},
                                    .measured_time = std::chrono::nanoseconds(0)});
}

}  // namespace testrun
