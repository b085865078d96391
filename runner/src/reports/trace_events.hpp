// The timeline of a run as a document in the Chrome trace-event format, which the Perfetto UI
// and chrome://tracing open: a track per thread (the runner's own and each worker), a slice per
// case and per step of the runner, and instant markers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.hpp"

namespace testrun {

// Track 0 is the runner's own thread; track n is worker n.
inline constexpr std::size_t RUNNER_TRACK = 0;

struct TimelineSlice {
  std::string_view name;  // a case's name, or a step of the runner
  std::size_t track = RUNNER_TRACK;
  std::chrono::steady_clock::time_point begin = {};
  std::chrono::steady_clock::time_point end = {};
  // A case's outcome ("ok", "failed", ...: a word without quotes, backslashes or control
  // characters); empty for a step of the runner.
  std::string_view outcome = {};
  std::size_t tries = 1;  // more than one for a case that ran again after a failure
  // False for a case no thread ran (an ignored one, or one an ending found not yet taken by a
  // worker): a slice of no length on the runner's track, where its result was reported.
  bool ran = true;
};

// A moment of the run: global ones (the run's start, the end of selection) span every track;
// the others belong to their track.
struct TimelineMarker {
  std::string_view name;
  std::size_t track = RUNNER_TRACK;
  std::chrono::steady_clock::time_point at = {};
  bool global = false;
  std::string_view case_name = {};  // the case it concerns, if any
};

// The document's resolution: a nanosecond, the last of the three decimals of its microseconds.
inline constexpr std::chrono::nanoseconds DOCUMENT_UNIT{1};

// Microseconds since the origin with three decimals ("0.000", "1234.567"), as the format takes
// its times; a moment before the origin is written as 0.
std::string trace_microseconds(std::chrono::nanoseconds since_origin);

// The document written as the run goes, one event a line, so that a run keeps no record of its
// cases for it: the process's name first, each track's name and place before its first event,
// then the events in the order they are given (viewers order them by time). A worker gives its
// cases in the order it ran them, so each track's slices come in the order they began.
//
// A track's slices never touch: viewers find a slice's end as ts + dur in floating point and
// nest a slice that begins at that sum (or at one that rounds past it) inside the one before,
// which draws the earlier case to the end of the run. A case taken as the one before it ended
// begins at that very moment, so a slice that begins before the last one of its track ended, or
// when it ended, is written as beginning DOCUMENT_UNIT after that end (and lasting the rest of
// its time, or no time).
class TraceDocument {
 public:
  TraceDocument(std::chrono::steady_clock::time_point origin, std::uint64_t process_id,
                OutputStream& out);
  ~TraceDocument();
  TraceDocument(const TraceDocument&) = delete;
  TraceDocument& operator=(const TraceDocument&) = delete;

  void slice(const TimelineSlice& slice);
  void marker(const TimelineMarker& marker);
  // Closes the document and writes out what it holds; nothing may be added after.
  void finish();

 private:
  class Writer;
  void name_track(std::size_t track);

  std::unique_ptr<Writer> writer_;
  std::vector<char> named_tracks_;  // a byte a track: 1 once named
};

}  // namespace testrun
