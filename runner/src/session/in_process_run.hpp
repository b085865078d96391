// A session's run, in the program's own process: the capture of the standard descriptors, the
// worker threads, the reporters and the crash guard around the run loop.
#pragma once

#include "cli/options.hpp"
#include "run/selection.hpp"

namespace testrun {

// Runs the selected cases and returns the run's success. Throws IoError when a report or the
// log file cannot be written, InternalFailure when the runner itself fails. A case that crashes
// or ends the process ends it with FAILURE_EXIT_STATUS once the reports are complete.
bool run_in_process(const RunOptions& options, CaseList registry);

}  // namespace testrun
