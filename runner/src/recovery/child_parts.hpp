// The rest of a run in child processes: after a case crashed, ended or hung the program's own
// process, or from the first case under TESTRUN_ISOLATION=always. Each child runs a part of the
// cases and sends its events back; they reach the reports through the result desk, as the
// cases of the program's own process do. A child that ends while cases run is told apart from
// the cases it ran: the one case running did it, or each of them runs again alone.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/failed_check.hpp"
#include "output/output_stream.hpp"
#include "platform/child_process.hpp"
#include "recovery/recovered_run.hpp"
#include "recovery/wire_reporter.hpp"
#include "run/start_cursor.hpp"

namespace testrun {

class ChildParts {
 public:
  // starts: the cases whose start the run has reported; errors: where the runner's lines go.
  ChildParts(const RecoveredRun& run, StartCursor& starts, OutputStream& errors)
      : run_(run), starts_(starts), errors_(errors) {}
  ChildParts(const ChildParts&) = delete;
  ChildParts& operator=(const ChildParts&) = delete;

  // Runs first the cases in again, whose start the run reported and which never ran, then
  // every case not started yet. Returns false when an interrupt stopped it, or when no child
  // could be started.
  bool run(const std::vector<std::size_t>& again);

 private:
  class PartEvents;

  // A case whose child process ended while it ran, with nobody else to blame.
  void report_ended_child(std::size_t case_index, const platform::ChildEnd& end);
  // A failed check a child reported, its file name kept for the rest of the run.
  FailedCheck failed_check(WireCheck check);
  void start_up_to(std::size_t case_index);

  const RecoveredRun& run_;
  StartCursor& starts_;
  OutputStream& errors_;
  // --fail-fast ended the run at a failure.
  bool stopped_at_a_failure_ = false;
  // The file names of the checks child processes reported, which the results reported name
  // until the run's end.
  std::set<std::string, std::less<>> child_file_names_;
};

}  // namespace testrun
