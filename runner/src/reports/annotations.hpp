// The line that marks a failed case in the log of a GitHub Actions job: a workflow command
// that the job's page shows as an error at the failing line of the source.
#pragma once

#include <string>
#include <string_view>

#include "reports/reporter.hpp"

namespace testrun {

// The message of a failure whose result carries none (a Failed outcome built without a check).
inline constexpr std::string_view NO_FAILURE_MESSAGE = "test failed";
// The message of a case that reached the critical time under --ensure-time.
inline constexpr std::string_view TIME_LIMIT_MESSAGE = "time limit exceeded";

// "::error file={path},line={line},col={col},title={name}::{message}\n" for a failed result
// (Failed, FailedWithMessage, TimeLimitExceeded); empty for any other.
//   position: the first failed check of a case that went on after failed checks, the failing
//     check or the case's own position for a case that ended at its failure, and the case's
//     own position for every other failure. A property whose value is unknown (no path, line
//     0, column 0) is left out.
//   message: the first line of the failure's message as the reports show it, cut at the first
//     line feed or carriage return; NO_FAILURE_MESSAGE when that line is empty or there is no
//     message, TIME_LIMIT_MESSAGE for a case that took too long.
// Escaped as workflow commands need: in the message `%`, CR and LF become %25, %0D and %0A; in
// the property values `:` and `,` also become %3A and %2C.
std::string failure_annotation(const CaseResult& result);

// The escapes alone, for a message and for a property value.
std::string escaped_annotation_message(std::string_view text);
std::string escaped_annotation_property(std::string_view text);

}  // namespace testrun
