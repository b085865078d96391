// The reporters of a listing or a run: the chosen format's reporter on standard output, with
// or without colour, the JUnit file an engine asks for beside it, and the log file.
#pragma once

#include <cstddef>
#include <memory>

#include "cli/options.hpp"
#include "output/output_stream.hpp"
#include "reports/reporter.hpp"

namespace testrun {

// Whether reports use colour: always, never, or (auto) when output is captured and standard
// output is a terminal.
bool use_color(ColorChoice choice, bool no_capture, bool output_is_terminal);

// The same for a run's options, asking the platform whether standard output is a terminal that
// takes colour.
bool run_uses_color(const RunOptions& options);

// The reporter of a run in the chosen format, writing to out; with junit_file, every event
// also goes to that reporter. workers: the run's worker threads, since several change how the
// human-readable formats show a case that runs long.
std::unique_ptr<Reporter> make_run_reporter(const RunOptions& options, OutputStream& out,
                                            bool color, std::size_t workers,
                                            std::unique_ptr<Reporter> junit_file);

// The run's reporter with the annotation reporter beside it, writing each failure to errors as
// well (options.failure_annotations); the reporter alone, untouched, when annotations are off.
std::unique_ptr<Reporter> with_failure_annotations(const RunOptions& options,
                                                   std::unique_ptr<Reporter> reporter,
                                                   OutputStream& errors);

// The run's reporter with the timeline reporter (TESTRUN_TRACE_FILE) beside it; the reporter
// alone, untouched, when there is no timeline to record.
std::unique_ptr<Reporter> with_timeline(std::unique_ptr<Reporter> reporter,
                                        std::unique_ptr<Reporter> timeline);

// The reporter of a listing, writing to out: pretty (also for junit), terse or json, without
// colour.
std::unique_ptr<Reporter> make_list_reporter(const RunOptions& options, OutputStream& out);

// The log file the options name, created (or truncated); nothing when they name none. Throws
// IoError when it cannot be created.
std::unique_ptr<OutputStream> open_log_file(const RunOptions& options);

}  // namespace testrun
