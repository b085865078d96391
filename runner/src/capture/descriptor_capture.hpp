// Capture of what reaches the standard output and error themselves: C's stdio, raw writes to
// the descriptors, child processes that inherit them. For the length of a run both descriptors
// write into one pipe, which a reader thread drains as it fills, so no writer is ever held up
// for long; the runner writes its reports to a private duplicate of the original standard
// output. The bytes belong to the running case while exactly one case runs; otherwise they are
// stray output, kept with the names of the cases that were running.
//
// Attribution is exact at the edges of a case: when a case begins and before its result is
// taken, C's stdio is flushed and everything in the pipe is taken out, under the same lock as
// every other read of the pipe, so no byte written before that moment is left for later.
//
// The run owns descriptors 1 and 2: at every edge, once the ending case is no longer counted as
// running, the pipe goes back onto either of them that a case closed or pointed elsewhere, so
// that what later cases write is theirs again. C's streams themselves are left as the cases
// left them (see the user guide).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/stray_output.hpp"
#include "platform/plain_thread.hpp"
#include "platform/standard_streams.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

class DescriptorCapture {
 public:
  // When the reader thread starts. Until it does, the pipe is emptied only at the edges of
  // cases, so a writer that fills it waits for the next edge or for the reader: a run of short
  // cases that write little ends before a reader would have been worth its start.
  enum class ReaderStart { with_capture, on_demand };

  // Moves the standard descriptors onto the pipe and, unless on demand, starts the reader.
  // Nothing when standard output or standard error is not open, or when the system has no
  // thread to spare for a reader started with the capture. Throws std::system_error when the
  // system refuses otherwise.
  static std::shared_ptr<DescriptorCapture> start(
      ReaderStart reader_start = ReaderStart::with_capture);

  DescriptorCapture(const DescriptorCapture&) = delete;
  DescriptorCapture& operator=(const DescriptorCapture&) = delete;
  ~DescriptorCapture();

  // Takes the last bytes, stops the reader and puts the descriptors back. What was written
  // after the last take_stray goes to the original standard error, so that nothing is lost and
  // the reports stay as they were written. Later calls of the other members do nothing. Call it
  // on the thread that started the capture.
  void stop();

  // The original standard output and error, for the runner's own reports and messages; valid
  // until stop.
  platform::NativeFile report_output() const { return pipe_.output; }
  platform::NativeFile error_output() const { return pipe_.error; }

  // Called on the case's thread just before its body runs and just after it, with an id that
  // tells the running cases apart and grows with the order the run starts them in. case_ends
  // gives the bytes written while the case ran alone.
  void case_begins(std::size_t id, std::string_view name);
  ChunkedBytes case_ends(std::size_t id);
  // The end of one case and the begin of the next on the same thread at one moment, with one
  // look at the pipe: the same as case_ends(ending_id) and then at once
  // case_begins(beginning_id, beginning_name).
  ChunkedBytes case_switches(std::size_t ending_id, std::size_t beginning_id,
                             std::string_view beginning_name);

  // Starts the reader unless it has started or the capture has stopped. Returns false when the
  // system has no thread to spare for now; throws std::system_error when it refuses otherwise.
  // Call it on the thread that started the capture.
  bool start_reader();
  bool reader_started() const { return reader_.joinable(); }

  // The stray output so far, taken out of the capture.
  std::vector<StrayOutput> take_stray();

  // For a run ended by a crash or an early exit: everything written so far, attributed as
  // usual. Waits at most patience for the lock, which a thread stopped in the middle of a take
  // could hold for ever; nothing when it cannot have it.
  struct Remains {
    std::vector<std::pair<std::size_t, ChunkedBytes>> cases;  // the running cases' bytes
    std::vector<StrayOutput> stray;
  };
  std::optional<Remains> take_remains(std::chrono::milliseconds patience);

  // While the lock is held no case edge puts the pipe back on a standard descriptor: a file the
  // runner opens may take the number of one that a case closed, and move it up, meanwhile.
  [[nodiscard]] std::unique_lock<std::mutex> hold_descriptors() { return std::unique_lock(mutex_); }

 private:
  struct RunningCase {
    std::size_t id = 0;
    std::string_view name;
    ChunkedBytes bytes;
  };

  explicit DescriptorCapture(platform::StandardStreamsPipe pipe);
  void read_until_stopped();
  void drain_locked();
  // The capture's lock at a case edge, and whether a look found descriptor 1 or 2 taken.
  struct CaseEdge {
    std::unique_lock<std::mutex> lock;
    bool streams_taken = false;
  };
  // Flushes C's stdio, takes the lock and, unless stopped, takes everything out of the pipe.
  CaseEdge drained_at_case_edge();
  // Puts the pipe back on what the edge's look found taken.
  void reclaim_locked(const CaseEdge& edge);
  void append_locked(std::string_view bytes);
  void begin_locked(std::size_t id, std::string_view name);
  ChunkedBytes end_locked(std::size_t id);

  std::mutex mutex_;
  platform::StandardStreamsPipe pipe_;
  bool stopped_ = false;
  bool pipe_lost_ = false;  // the pipe can no longer be read
  bool stopping_ = false;
  std::vector<RunningCase> running_;
  std::vector<StrayOutput> stray_;
  bool new_stray_segment_ = true;  // the running cases changed since the last stray bytes
  // Left unset: only the bytes a read has just filled are looked at, and zeroing 64 KiB costs
  // every run its page faults.
  std::array<char, 65536> buffer_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  platform::PlainThread reader_;
};

}  // namespace testrun
