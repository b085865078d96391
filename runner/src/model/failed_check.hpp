// Failed checks and failed tries: where a case failed and with what message, as the results
// and every report format keep them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testrun/source_position.hpp"

namespace testrun {

// Where a failure happened: a check's position, or a case's own when no check failed.
struct ReportPosition {
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

constexpr ReportPosition report_position(const SourcePosition& position) {
  return {position.file, position.line, position.column};
}

// A check that failed, as the machine-readable reports list the failures of a case.
struct FailedCheck {
  ReportPosition position;
  std::string message;
};

// One try of a case that runs again after a failure (testrun::retries, TESTRUN_RETRIES) that
// failed before the try that is reported.
struct FailedTry {
  // Its failures with their positions, in order: the one that ended the body, or every failed
  // check of a case that went on after one; none when it failed only by reaching its critical
  // time under --ensure-time.
  std::vector<FailedCheck> failures;
};

// "failed {failed} of {tries} tries": how a case that ran more than once went.
std::string tries_text(std::size_t failed, std::size_t tries);

}  // namespace testrun
