// The result desk: where every finished case of a run arrives, whichever road it took (from a
// worker, from a child process, after a crash), to be written to the log file and the reporter
// and counted into the tally. The desk is the only caller of the run's reporter, and the run's
// verdict is the tally's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/options.hpp"
#include "model/case_result.hpp"
#include "model/case_run.hpp"
#include "model/judgement.hpp"
#include "model/stray_output.hpp"
#include "model/tally.hpp"
#include "output/held_output.hpp"
#include "output/output_stream.hpp"
#include "output/status_line.hpp"
#include "reports/reporter.hpp"
#include "testrun/table.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// A finished case as it reaches the desk: judged where it ran, once.
struct CaseFinish {
  Judgement judgement;
  // How long it ran; none for a case that never ran (an ignored one shows no time).
  std::optional<std::chrono::nanoseconds> measured_time = std::nullopt;
  ChunkedBytes captured_output = {};
  // Stopped at its time limit.
  bool timed_out = false;
  std::vector<FailedTry> failed_tries = {};
  std::optional<CaseSpan> span = std::nullopt;
};

// What the desk needs to know of the run.
struct DeskSettings {
  bool report_times = false;  // the reports show execution times
  bool fail_fast = false;     // the first failure ends the run
  bool bench = false;         // a benchmark is measured, and counted as measured
  bool show_output = false;   // successes are listed with their output
};

DeskSettings desk_settings(const RunOptions& options);

class ResultDesk {
 public:
  // total: the cases of the run; held_reports, when given, is the stream the reporter writes to;
  // status, when given, is the status line, which ends before the run's last report.
  ResultDesk(const DeskSettings& settings, std::size_t total, std::size_t filtered_out,
             Reporter& reporter, OutputStream* log_file, HeldOutput* held_reports,
             StatusLine* status);
  ResultDesk(const ResultDesk&) = delete;
  ResultDesk& operator=(const ResultDesk&) = delete;

  // The run begins; what the reporter wrote goes out, so that an output that cannot be written
  // ends the run before any case runs.
  void begin(std::optional<std::uint64_t> seed);
  void case_started(const TestDescriptor& test);
  // The case has been running for a long time (the reporter's warning).
  void case_running_long(const TestDescriptor& test);

  // Takes one finished case: its log line, its report, then its count. Returns true when
  // --fail-fast ends the run here.
  bool take(const TestDescriptor& test, CaseFinish&& finish);
  // A case its worker ran, with the worker's judgement of its last try.
  bool take(const TestDescriptor& test, CaseRun&& run);
  // An ignored case, which does not run.
  bool take_ignored(const TestDescriptor& test);
  // A case that started and gets no result of its own: told as not run, counted apart.
  void take_not_run(const TestDescriptor& test);
  // Cases that never started, counted as not run (valid until finish returns).
  void count_never_started(std::span<const TestDescriptor* const> tests);
  // A crash or an exit no case can be blamed for fails the run.
  void fail_outside_the_tests();
  void add_stray_output(StrayOutput stray);
  void replace_stray_output(std::vector<StrayOutput> stray);

  // The counts of the status line: the cases done of the total, the failures.
  RunProgress progress() const;
  // Writes out what the reporter's held stream holds.
  void flush_held_reports();
  // When what the held stream holds is due to go out, even while the run waits.
  std::optional<std::chrono::steady_clock::time_point> held_reports_due() const;
  // The run's end: the status line ends, the reporter's last event, the held reports go out.
  void finish(std::chrono::nanoseconds elapsed);

  // How many cases have their result; the cases not run are not among them.
  std::size_t counted() const;
  RunVerdict verdict() const { return verdict_of(tally_); }
  const RunTally& tally() const { return tally_; }

 private:
  // The one road of every finished case, once its result is made.
  bool deliver(const TestDescriptor& test, CaseResult&& result);

  const DeskSettings settings_;
  Reporter& reporter_;
  OutputStream* const log_file_;
  HeldOutput* const held_reports_;
  StatusLine* const status_;
  RunTally tally_;
};

}  // namespace testrun
