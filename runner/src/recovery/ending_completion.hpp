// Completing a run's reports after a crash, an exit from a case or a case past its time limit:
// the results already in, the cases running beside the ending (which finish where they run
// when the run goes on), every case still running as failed, the rest in child processes or
// counted as not run, and the end of the run.
#pragma once

#include "output/output_stream.hpp"
#include "recovery/crash_guard.hpp"
#include "recovery/recovered_run.hpp"
#include "run/scheduler.hpp"

namespace testrun {

// Called once, with the report lock held, by the crash guard's completion; errors is the
// original standard error.
void complete_after_ending(const RecoveredRun& run, Scheduler& scheduler, const RunEnding& ending,
                           OutputStream& errors);

}  // namespace testrun
