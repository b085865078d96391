// Running one case on the calling thread: its body, the capture of its output and the failure
// report of a failed body.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "model/body_outcome.hpp"
#include "model/case_run.hpp"
#include "reports/failure_report.hpp"
#include "reports/reporter.hpp"
#include "testrun/table.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

class DescriptorCapture;

struct CaseSettings {
  bool capture = true;
  bool measure_benchmark = false;  // --bench: a benchmark is measured rather than run once
  bool name_system_thread = true;  // the runner's own thread keeps its system name
  bool measure_time = true;        // off when no report shows execution times
  // TESTRUN_TRACE_FILE: the thread that runs a case notes where and when (CaseRun::span).
  bool record_spans = false;
  // The program's own run (not a run inside a test): the case's thread is marked for crash
  // reports, and what reaches the standard descriptors while it runs alone is its output.
  bool mark_for_crashes = false;
  std::shared_ptr<DescriptorCapture> descriptors = nullptr;
  // platform::fork_generation() of the process that runs the run. A copy of it that a case
  // forks, and that ends the case's body instead of calling exit, ends there with 0 (the body
  // returned) or 101 (it failed, with its failure report on standard error): the runner's
  // threads, reports and results are the run's, not the copy's.
  std::uint64_t fork_generation = 0;
  // TESTRUN_RETRIES: how often a failed case runs again, unless its own attribute says.
  std::uint32_t retries = 0;
  // The time options of the run: under --ensure-time a try that reaches its critical time fails.
  std::optional<TimeOptions> time_options = std::nullopt;
  // Whether the run watches time limits (the program's own run), and its limit for a case
  // without one of its own (TESTRUN_TIMEOUT): a death check's statement still running at its
  // case's limit is ended there.
  bool watch_time_limits = false;
  std::optional<std::chrono::microseconds> case_time_limit = std::nullopt;
};

// The case a thread runs next, known when the one before it ends.
struct NextCase {
  std::size_t case_index = 0;
  std::string_view name;
};

// How a case meets the capture at the descriptors when a thread runs cases back to back: one
// look at the pipe ends one case and begins the next.
struct CaseEdges {
  // The end of the case before this one on the thread began this one already.
  bool begun = false;
  // Asked once the body has ended: the case this thread runs next, when it has one now, which
  // then begins at the moment this one ends.
  const std::function<std::optional<NextCase>()>* take_next = nullptr;
};

// Runs the case's body on the calling thread, capturing its output when asked, and writes the
// failure report of a failed body into the captured output (or standard error). A try judged
// failed runs again at once while the case has retries left (retries_of); the run then holds
// the last try, its time and its output alone. case_index tells the case apart from the others
// running.
CaseRun run_case(const TestDescriptor& test, const CaseSettings& settings,
                 std::size_t case_index = 0, const CaseEdges& edges = {});

// The case's time limit: its own attribute (0 for none) where it gives one, else the run's.
std::optional<std::chrono::microseconds> time_limit_of(
    const TestDescriptor& test, std::optional<std::chrono::microseconds> run_limit);

// True when a benchmark function is the body of the row.
bool is_benchmark(const TestDescriptor& test);

// How often the case runs again after a failure: its attribute, else the run's setting; never
// for a benchmark or a case that expects to fail.
std::uint32_t retries_of(const TestDescriptor& test, std::uint32_t run_retries);

}  // namespace testrun
