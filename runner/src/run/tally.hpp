// Counting results into the run's tally, and the log file's line for each.
#pragma once

#include <string>

#include "reports/reporter.hpp"

namespace testrun {

// The log file's line for one result.
std::string log_line(const CompletedTest& result);

// Counts a result into the tally; successes are listed only under --show-output. A measured
// benchmark counts as measured, not passed. Works in place: copying the lists of a long run for
// every result would make the run quadratic.
void record_result(RunTally& tally, CompletedTest result, bool measured);

}  // namespace testrun
