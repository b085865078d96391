// The reporter that records a run's timeline (TESTRUN_TRACE_FILE) and writes it as a Chrome
// trace-event document (reports/trace_events.hpp) when the run ends, also when a crash or an
// interrupt ends it, beside the chosen format's reporter.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "reports/reporter.hpp"

namespace testrun {

// Creates the file as a report file (reports/report_file.hpp) at once and throws IoError when it
// cannot; the run starts when the reporter is made. process_start: when the process began, the
// start of the runner's own start-up slice. Each case's slice is the span of its result, on its
// worker's track; a case that did not run (an ignored one) is a slice of no length on the
// runner's track, where it was reported. run_finish writes the document and throws IoError when
// it cannot.
std::unique_ptr<Reporter> make_trace_file_reporter(
    const std::string& path, std::chrono::steady_clock::time_point process_start);

// The outcome of a result as the timeline names it.
std::string_view trace_outcome(const CaseResult& result);

}  // namespace testrun
