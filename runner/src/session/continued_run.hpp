// A child's part of a run: a process the runner started again after a case crashed, ended or
// hung the process whose reports are still open. It reads its order (the cases, the worker
// count) from the pipe the setting names, runs them as the program's own run would, and sends
// every event back over the other pipe; a crash, exit or time limit of its own sends the
// culprit's result and hands the cases running beside it back.
#pragma once

#include <string_view>

#include "cli/options.hpp"
#include "run/selection.hpp"

namespace testrun {

// Runs the part; returns whether every case of it passed. setting is the value of the setting
// that made the process a child; a value the runner did not write ends the session with an
// error line.
bool run_continued_part(const RunOptions& options, CaseList registry, std::string_view setting);

}  // namespace testrun
