// The listing a session gives instead of a run (--list).
#pragma once

#include "cli/options.hpp"
#include "run/selection.hpp"

namespace testrun {

// Lists the selected entries with the reporter of the chosen format on standard output, and in
// the log file when the options name one. Throws IoError when the list or the log file cannot
// be written.
void list_cases(const RunOptions& options, CaseList registry);

}  // namespace testrun
