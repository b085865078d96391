/*
 * Failed checks and tear-down failures are written out at once, then stored. A throw that ends the
 * body is only written, with its place among the stored failures noted, so that the case runner
 * can insert it there later.
 */
#include "run/case_checks.hpp"

#include <iostream>
#include <new>
#include <utility>

#include "capture/capture.hpp"
#include "run/thrown_outcome.hpp"

namespace testrun {

void CaseChecks::check_failed(std::string message, const SourcePosition& position) {
  report(FailedCheck{report_position(position), std::move(message)});
}

void CaseChecks::tear_down_threw(std::string message) {
  report(FailedCheck{ReportPosition{test_.source_path, test_.start_line, test_.start_col},
                     std::move(message)});
}

void CaseChecks::body_threw() {
  const BodyOutcome outcome = outcome_of_thrown_value(test_);
  if (!body_failed(outcome)) {
    return;
  }
  try {
    write_where_output_goes(report_failure_here(outcome.position, report_message(outcome)));
    // Set only once the report is written, since an empty value makes run_case report the failure
    // itself. After two failed checks it is 2, so the ending goes in at index 2, ahead of
    // tear-down failures.
    ending_reported_after_ = failed_.size();
  } catch (const std::bad_alloc&) {
    // The case runner reports it when the case ends, with the memory it set aside for that.
  }
}

void CaseChecks::report(FailedCheck check) {
  write_where_output_goes(report_failure_here(check.position, check.message));
  // Comes after the write because the move gives the message away.
  failed_.push_back(std::move(check));
}

void write_where_output_goes(const std::string& report) {
  if (ChunkedBytes* output = current_capture_target()) {
    output->append(report);
  } else {
    flush_standard_streams();
    std::cerr << report << std::flush;
  }
}

}  // namespace testrun
