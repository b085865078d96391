// A run with what the program's own run adds around its cases (RunGuards): the crash guard,
// whose completion recovers the run after an ending, and under TESTRUN_ISOLATION=always every
// case in child processes from the first. A run inside a test has no guard and is the
// scheduler's alone.
#pragma once

#include <cstddef>

#include "cli/options.hpp"
#include "model/tally.hpp"
#include "output/held_output.hpp"
#include "output/output_stream.hpp"
#include "reports/reporter.hpp"
#include "run/scheduler.hpp"
#include "testrun/table.hpp"

namespace testrun {

// Runs the selected cases of the registry on up to `workers` threads at once and reports them
// through reporter, writing the log lines to log_file when there is one. held_reports, when
// given, is the stream the reporter writes to: the run shows what it holds once it is due
// while the run waits for a case, before a case starts whose output is not captured, and
// after the run's first and last events. Returns the run's verdict, from its tally. Throws
// IoError when a report or log line cannot be written and InternalFailure when the runner itself
// fails.
RunVerdict execute_run(const RunOptions& options, CaseList registry, std::size_t workers,
                       Reporter& reporter, OutputStream* log_file,
                       HeldOutput* held_reports = nullptr, const RunGuards& guards = {});

// The same for cases already chosen and ordered (a child's part of a run); filtered_out is what
// the run counts as filtered out.
RunVerdict execute_ordered_run(const RunOptions& options, OrderedCases cases,
                               std::size_t filtered_out, std::size_t workers, Reporter& reporter,
                               OutputStream* log_file, HeldOutput* held_reports,
                               const RunGuards& guards);

}  // namespace testrun
