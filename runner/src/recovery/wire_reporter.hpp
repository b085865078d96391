// The report events of a run that goes on in a child process, as the child sends them to the
// process that started it, which reports them in its own format. Each case is named by its
// place in the list of cases the child was given. Records are a tag byte, a 32-bit length and
// the fields: whole numbers as 64-bit little-endian values, texts and bytes as their length
// followed by them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.hpp"
#include "reports/reporter.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// The child's reporter: every event of its run, in order, to out. names: the cases it was
// given, in order; a case of another name is an internal failure.
std::unique_ptr<Reporter> make_wire_reporter(OutputStream& out,
                                             const std::vector<std::string_view>& names);

// A failed check as it crosses: the file name is the receiver's to keep.
struct WireCheck {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string message;
};

// A finished case as it crosses, without its descriptor, which the receiver has.
struct WireResult {
  TestOutcome outcome = TestOutcome::Ok;
  std::string message;
  std::optional<std::chrono::nanoseconds> exec_time;
  std::chrono::nanoseconds measured_time{0};
  ChunkedBytes output;
  std::vector<WireCheck> failed_checks;
  std::vector<std::vector<WireCheck>> failed_tries;
  bool timed_out = false;
  std::optional<WireCheck> failure;
  // Where and when it ran, when spans are recorded: the child's worker, and times of the
  // monotonic clock, which every process of the machine shares.
  std::optional<CaseSpan> span;
};

// What the receiver does with each event.
class WireEvents {
 public:
  virtual ~WireEvents() = default;
  virtual void started(std::size_t index) = 0;
  virtual void warned(std::size_t index) = 0;  // running for over 60 seconds
  virtual void finished(std::size_t index, WireResult result) = 0;
  // Bytes that belong to no single case; running: the cases that ran then.
  virtual void stray(std::vector<std::size_t> running, ChunkedBytes bytes) = 0;
  // The child's run ended and every result was sent.
  virtual void run_finished() = 0;
  // The child's run was cut short: the cases it was still running are to run again elsewhere.
  // culprit_reported: the case that cut it short was reported failed; without one, any of the
  // cases still running may have done it.
  virtual void handed_back(bool culprit_reported) = 0;
};

// The record that says the run was cut short, for the child to send before it ends.
std::string handed_back_record(bool culprit_reported);

// Takes the bytes in as they arrive, in pieces of any size, and calls the events of every
// complete record. Returns false at a record it cannot read (not one the reporter wrote, or a
// case index past count); nothing after that is read.
class WireReader {
 public:
  WireReader(WireEvents& events, std::size_t count) : events_(events), count_(count) {}
  bool take(std::string_view bytes);
  // True when bytes of an unfinished record are held.
  bool mid_record() const { return !pending_.empty(); }

 private:
  bool read_record(char tag, std::string_view payload);

  WireEvents& events_;
  std::size_t count_;
  std::string pending_;
  bool broken_ = false;
};

}  // namespace testrun
