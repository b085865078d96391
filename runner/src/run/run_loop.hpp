// The run: starting the selected cases on worker threads, reporting the results in the order
// the cases finish, and keeping the tally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// What a guarded run does once a case has crashed, ended the process or run past its limit.
enum class AfterEnding {
  // The cases running beside it fail, the rest are not run.
  stop,
  // The rest of the run, the cases running beside it included, goes on in child processes.
  continue_in_children,
  // The run is itself a child's part: the cases running beside it are handed back.
  hand_back,
};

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
  AfterEnding after_ending = AfterEnding::stop;
  // continue_in_children: the standard output the children get (standard output as it was).
  platform::NativeFile child_output = platform::current_standard_output();
  // continue_in_children: told once the rest went on to the end of the run.
  std::function<void()> reached_its_end = nullptr;
  // hand_back: tells the parent which cases come back (true: the culprit was reported).
  std::function<void(bool culprit_reported)> hand_back = nullptr;
};

// The cases of a run in start order, with the seed that ordered them.
struct OrderedCases {
  // Shared with the worker threads, which may outlive the run under --fail-fast.
  std::shared_ptr<const Selection> tests;
  std::optional<std::uint64_t> seed;
};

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
