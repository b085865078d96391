// The records of an ending: what ended a run before it finished, the endings met on other
// threads meanwhile, and the completion that completes the reports after one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "output/output_stream.hpp"
#include "recovery/ending_texts.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// What ended a run before it finished.
struct RunEnding {
  EndingKind kind = EndingKind::crash;
  // crash: what happened ("segmentation fault (SIGSEGV)"); exit: "exit status 3", or what is
  // known of the status.
  std::string description;
  // The case whose own thread it happened on, when it happened on one.
  std::optional<std::size_t> case_index;
  // That thread's captured output; it stays as it is, since its thread is stopped.
  const ChunkedBytes* output = nullptr;
  // For a thread that runs no case: the case that started it, where the platform knows.
  std::optional<std::size_t> started_by = std::nullopt;
};

// A crash or an exit on another thread while the completion lets the cases beside the first
// ending finish: that thread stops where it is, as the first one did, and the completion
// learns of it here.
struct LaterEnding {
  EndingKind kind = EndingKind::crash;
  std::string description;
  std::optional<std::size_t> case_index;
  std::optional<std::size_t> started_by;
};

// Completes the run's reports after an ending; called at most once, with the report lock held:
// on the runner's thread after a crash elsewhere, on the ending's own thread after an exit or
// std::terminate. errors is the original standard error.
using RunCompletion = std::function<void(const RunEnding& ending, OutputStream& errors)>;

}  // namespace testrun
