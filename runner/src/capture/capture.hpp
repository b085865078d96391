// Capture of what a test case prints. While installed, std::cout, std::cerr and std::clog send
// what a thread writes into the buffer of the case that thread is running, and pass everything
// else through to where the stream wrote before. Output of concurrent cases therefore never
// mixes, and the stream buffers are never swapped while cases run. What a case writes through
// C's stdio (printf, puts) or straight to the file descriptors is not seen here; the capture
// at the descriptors (descriptor_capture.hpp) takes it.
#pragma once

#include <ios>
#include <streambuf>
#include <string>

#include "text/chunked_bytes.hpp"

namespace testrun {

// The buffer installed on each of the three streams. It has no buffer of its own: a thread
// running a case writes into that case's buffer, any other write goes on to the buffer the
// stream had before, which buffers and flushes it as it would in a program without the runner
// (C's stdout: by lines on a terminal, in blocks otherwise; a flush of the stream passes on).
class DispatchingBuffer final : public std::streambuf {
 public:
  void pass_through_to(std::streambuf* previous) { previous_ = previous; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char_type* text, std::streamsize count) override;
  int sync() override;

 private:
  std::streambuf* previous_ = nullptr;
};

// Installs the dispatching buffers on the three streams for its lifetime and restores the
// previous buffers when it ends. Construct and destroy it on the main thread, with no case
// running. Inside a run that already captures (a run started by a test), it leaves the
// installed buffers as they are. When it ends by an exception the buffers stay installed: the
// process is then about to end, and cases still running may yet print.
class StreamCapture {
 public:
  StreamCapture();
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture();

  // Keeps the buffers installed after this ends, for cases that are abandoned while they run
  // and may still print until the process ends.
  void leave_installed() { restore_ = false; }

 private:
  bool restore_ = true;
};

// Directs what the calling thread writes to the streams into target for its lifetime.
class CaptureScope {
 public:
  explicit CaptureScope(ChunkedBytes& target);
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  ~CaptureScope();

 private:
  ChunkedBytes* previous_;
};

// The calling thread's capture buffer, or nullptr when its output is not captured.
ChunkedBytes* current_capture_target();

// Writes out what the three streams and C's stdout and stderr hold: the end of a case whose
// output is not captured, as the end of a program would.
void flush_standard_streams();

}  // namespace testrun
