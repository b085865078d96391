// The run: starting the selected cases on worker threads, reporting the results in the order
// the cases finish, and keeping the tally.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "cli/options.hpp"
#include "platform/standard_streams.hpp"
#include "reports/held_output.hpp"
#include "reports/output.hpp"
#include "reports/reporter.hpp"
#include "reports/status_line.hpp"
#include "run/selection.hpp"
#include "testrun/table.hpp"

namespace testrun {

class DescriptorCapture;

// What the program's own run adds around its cases; a run started inside a test has none.
struct RunGuards {
  // A crash or an exit from a case completes the reports and ends the process with status 101.
  bool crashes = false;
  // The capture of the standard descriptors, when the run captures output there.
  std::shared_ptr<DescriptorCapture> descriptors = nullptr;
  // Where the runner's own messages go while the run lasts (standard error as it was).
  platform::NativeFile error_output = platform::current_standard_error();
  // The status line on standard error's terminal, when it shows one: drawn while the run
  // waits, ended before the run's last reports and before an ending writes its error line.
  StatusLine* status = nullptr;
};

// Runs the selected cases of the registry on up to `workers` threads at once and reports them
// through reporter, writing the log lines to log_file when there is one. held_reports, when
// given, is the stream the reporter writes to: the run shows what it holds once it is due
// while the run waits for a case, before a case starts whose output is not captured, and
// after the run's first and last events. Returns the run's success. Throws IoError when a report or
// log line cannot be written and InternalFailure when the runner itself fails.
bool execute_run(const RunOptions& options, CaseList registry, std::size_t workers,
                 Reporter& reporter, OutputStream* log_file, HeldOutput* held_reports = nullptr,
                 const RunGuards& guards = {});

}  // namespace testrun
