// How a case's body ended, as the worker that ran it found it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/failed_check.hpp"

namespace testrun {

// How a case's body ended.
enum class BodyEnd {
  completed,
  failed,               // with a text: a failed check, an exception's what(), a returned text
  failed_without_text,  // an exception that is not a std::exception
  skipped,              // testrun::skip, with its reason
};

struct BodyOutcome {
  BodyEnd end = BodyEnd::completed;
  // failed: the failure message; failed_without_text: the type of the value thrown; skipped:
  // the reason.
  std::string text = {};
  // When a check failed that let the case go on (an expectation, or in tear-down): every
  // failed check of the case in order, the one that ended the body last. Empty otherwise.
  std::vector<FailedCheck> failed_checks = {};
  // failed, failed_without_text: where the body failed (the failing check's position, or the
  // case's own).
  ReportPosition position = {};
  // failed_without_text: the value thrown in its debug form, when it is a plain value (a
  // number, a C string; check/thrown_value.hpp).
  std::optional<std::string> thrown_value = std::nullopt;
};

bool body_failed(const BodyOutcome& outcome);

// The message of a failed body's report.
std::string report_message(const BodyOutcome& outcome);

}  // namespace testrun
