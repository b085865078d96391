// The reporter that writes each failed case of a run as a GitHub workflow command
// (reports/annotations.hpp), beside the chosen format's reporter.
#pragma once

#include <memory>

#include "output/output_stream.hpp"
#include "reports/reporter.hpp"

namespace testrun {

// Writes one line per failed result to errors, the runner's own standard error, and nothing
// for any other event. The lines are a courtesy to the CI's page: one that cannot be written
// is dropped, and the run and its reports go on as they would without it.
std::unique_ptr<Reporter> make_annotation_reporter(OutputStream& errors);

}  // namespace testrun
