// What running one case on a thread gave, as its worker hands it back.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "model/body_outcome.hpp"
#include "model/case_result.hpp"
#include "model/failed_check.hpp"
#include "model/judgement.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// The last try of a case that ran again after a failure, and the tries that failed before it.
struct CaseRun {
  // How the last try's body ended, before it was judged: a body that completed still fails by
  // a check that failed in its tear-down.
  BodyEnd body_end = BodyEnd::completed;
  // The last try's judgement, made on the thread that ran it: the result desk judges no case
  // again.
  Judgement judgement = {};
  std::chrono::nanoseconds exec_time{0};
  ChunkedBytes captured_output = {};
  std::vector<FailedTry> failed_tries = {};
  // Set by the thread that ran the case, when the run records a timeline.
  std::optional<CaseSpan> span = std::nullopt;
};

}  // namespace testrun
