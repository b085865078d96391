// The two things a test program does after reading its options: list the selected entries or
// run them, each with the reporter of the chosen format writing to standard output.
#pragma once

#include "cli/options.hpp"
#include "run/selection.hpp"
#include "testrun/table.hpp"

namespace testrun {

// Whether reports use colour: always, never, or (auto) when output is captured and standard
// output is a terminal.
bool use_color(ColorChoice choice, bool no_capture, bool output_is_terminal);

// Runs the selected tests and returns the run's success. Throws IoError when a report or the
// log file cannot be written, InternalFailure when the runner itself fails.
bool run_console(const RunOptions& options, CaseList registry);

// Lists the selected entries. Throws IoError when the list or the log file cannot be written.
void list_console(const RunOptions& options, CaseList registry);

}  // namespace testrun
