// The failures a case goes on after: its failed expectations, and what fails in its fixture's
// tear-down. Each is reported when it happens, where the case's output goes, so the report
// reads in the order things happened; each is kept for the machine-readable reports. The
// failure that ends a fixture case's body is reported before tear-down, for the same reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "check/failure_sink.hpp"
#include "reports/failure_report.hpp"
#include "testrun/table.hpp"

namespace testrun {

class CaseChecks final : public FailureSink {
 public:
  explicit CaseChecks(const TestDescriptor& test) : test_(test) {}

  void check_failed(std::string message, const SourcePosition& position) override;
  void tear_down_threw(std::string message) override;
  void body_threw() override;

  // In the order they failed.
  const std::vector<FailedCheck>& failed() const { return failed_; }
  std::vector<FailedCheck> take_failed() { return std::move(failed_); }
  // Once the failure that ended the body is reported: how many of failed() came before it.
  std::optional<std::size_t> ending_reported_after() const { return ending_reported_after_; }

 private:
  void report(FailedCheck check);

  const TestDescriptor& test_;
  std::vector<FailedCheck> failed_;
  std::optional<std::size_t> ending_reported_after_;
};

// Writes a failure report where the calling thread's case output goes: into its capture, or
// after what it printed to standard output, to standard error.
void write_where_output_goes(const std::string& report);

}  // namespace testrun
