#include "capture/descriptor_capture.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/fatal_events.hpp"
#include "platform/wait_loop.hpp"

namespace testrun {

namespace {

// At the edges of cases on several workers the lock is wanted often and held only for one
// look at the pipe; a thread that slept for it at once, and was woken, would spend more in
// the system than the other holds the lock. So it tries for a moment before it waits.
std::unique_lock<std::mutex> lock_at_case_edge(std::mutex& mutex) {
  constexpr int TRIES_BEFORE_WAITING = 500;
  std::unique_lock lock(mutex, std::try_to_lock);
  for (int tries = 0; !lock.owns_lock() && tries < TRIES_BEFORE_WAITING; ++tries) {
    platform::relax_in_wait_loop();
    static_cast<void>(lock.try_lock());
  }
  if (!lock.owns_lock()) {
    lock.lock();
  }
  return lock;
}

}  // namespace

std::shared_ptr<DescriptorCapture> DescriptorCapture::start(ReaderStart reader_start) {
  std::optional<platform::StandardStreamsPipe> pipe = platform::redirect_standard_streams();
  if (!pipe.has_value()) {
    return nullptr;
  }
  std::shared_ptr<DescriptorCapture> capture(new DescriptorCapture(*pipe));
  if (reader_start == ReaderStart::on_demand) {
    return capture;
  }
  bool started = false;
  try {
    started = capture->start_reader();
  } catch (const std::system_error&) {
    platform::restore_standard_streams(capture->pipe_);
    capture->stopped_ = true;
    throw;
  }
  if (!started) {
    // Without a reader a full pipe would hold its writer up for ever; when the system has no
    // thread to spare, output is captured only as the streams see it.
    platform::restore_standard_streams(capture->pipe_);
    capture->stopped_ = true;
    return nullptr;
  }
  return capture;
}

bool DescriptorCapture::start_reader() {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_ || stopping_) {
      return true;
    }
  }
  if (reader_.joinable()) {
    return true;
  }
  try {
    reader_.start([](void* self) { static_cast<DescriptorCapture*>(self)->read_until_stopped(); },
                  this);
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::resource_unavailable_try_again) {
      return false;
    }
    throw;
  }
  return true;
}

DescriptorCapture::DescriptorCapture(platform::StandardStreamsPipe pipe) : pipe_(pipe) {}

DescriptorCapture::~DescriptorCapture() {
  stop();
}

void DescriptorCapture::stop() {
  std::fflush(stdout);
  std::fflush(stderr);
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || stopping_) {
      return;
    }
    drain_locked();
    stopping_ = true;
  }
  platform::wake_pipe_reader(pipe_);
  if (reader_.joinable()) {
    reader_.join();
  }
  std::lock_guard lock(mutex_);
  drain_locked();
  const auto write_to_error = [this](std::string_view bytes) {
    platform::write_in_handler(pipe_.error, bytes);
  };
  for (const StrayOutput& segment : stray_) {
    segment.bytes.for_each_chunk(write_to_error);
  }
  for (const RunningCase& running : running_) {
    running.bytes.for_each_chunk(write_to_error);
  }
  stray_.clear();
  running_.clear();
  platform::restore_standard_streams(pipe_);
  stopped_ = true;
}

DescriptorCapture::CaseEdge DescriptorCapture::drained_at_case_edge() {
  // Bytes still buffered by C's stdio were written before this moment.
  std::fflush(stdout);
  std::fflush(stderr);
  CaseEdge edge{lock_at_case_edge(mutex_), false};
  if (!stopped_ && !pipe_lost_) {
    // One system call at an edge where nothing was written and nothing taken.
    const platform::PipeLook look = platform::look_at_pipe(pipe_);
    if (look.bytes_waiting) {
      drain_locked();
    }
    edge.streams_taken = look.streams_taken;
  }
  return edge;
}

void DescriptorCapture::reclaim_locked(const CaseEdge& edge) {
  if (edge.streams_taken) {
    platform::reclaim_standard_streams(pipe_);
  }
}

void DescriptorCapture::case_begins(std::size_t id, std::string_view name) {
  const CaseEdge edge = drained_at_case_edge();
  if (!stopped_) {
    reclaim_locked(edge);
    begin_locked(id, name);
  }
}

ChunkedBytes DescriptorCapture::case_ends(std::size_t id) {
  const CaseEdge edge = drained_at_case_edge();
  if (stopped_) {
    return {};
  }
  ChunkedBytes bytes = end_locked(id);
  reclaim_locked(edge);
  return bytes;
}

ChunkedBytes DescriptorCapture::case_switches(std::size_t ending_id, std::size_t beginning_id,
                                              std::string_view beginning_name) {
  const CaseEdge edge = drained_at_case_edge();
  if (stopped_) {
    return {};
  }
  ChunkedBytes bytes = end_locked(ending_id);
  reclaim_locked(edge);
  begin_locked(beginning_id, beginning_name);
  return bytes;
}

void DescriptorCapture::begin_locked(std::size_t id, std::string_view name) {
  // In the order of the ids, which is the order the run started the cases in.
  const auto place = std::find_if(running_.begin(), running_.end(),
                                  [id](const RunningCase& running) { return running.id > id; });
  running_.insert(place, RunningCase{id, name, {}});
  new_stray_segment_ = true;
}

ChunkedBytes DescriptorCapture::end_locked(std::size_t id) {
  const auto entry = std::find_if(running_.begin(), running_.end(),
                                  [id](const RunningCase& running) { return running.id == id; });
  if (entry == running_.end()) {
    return {};
  }
  ChunkedBytes bytes = std::move(entry->bytes);
  running_.erase(entry);
  new_stray_segment_ = true;
  return bytes;
}

std::vector<StrayOutput> DescriptorCapture::take_stray() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::lock_guard lock(mutex_);
  if (stopped_) {
    return {};
  }
  drain_locked();
  new_stray_segment_ = true;
  return std::exchange(stray_, {});
}

std::optional<DescriptorCapture::Remains> DescriptorCapture::take_remains(
    std::chrono::milliseconds patience) {
  // Tried rather than waited for with a time limit: the sanitizers see only plain locks.
  std::unique_lock lock(mutex_, std::defer_lock);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (stopped_) {
    return std::nullopt;
  }
  drain_locked();
  Remains remains;
  for (RunningCase& running : running_) {
    remains.cases.emplace_back(running.id, std::move(running.bytes));
  }
  remains.stray = std::exchange(stray_, {});
  new_stray_segment_ = true;
  return remains;
}

void DescriptorCapture::read_until_stopped() {
  bool pipe_lost = false;
  for (;;) {
    platform::wait_for_pipe(pipe_, pipe_lost);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    drain_locked();
    pipe_lost = pipe_lost_;
  }
}

void DescriptorCapture::drain_locked() {
  if (pipe_lost_) {
    return;
  }
  for (;;) {
    const std::ptrdiff_t count = platform::read_pipe_now(pipe_, buffer_.data(), buffer_.size());
    if (count < 0) {
      // The runner's own end of the pipe is gone (a case closed descriptors it did not own).
      pipe_lost_ = true;
      return;
    }
    if (count == 0) {
      return;
    }
    append_locked(std::string_view(buffer_.data(), static_cast<std::size_t>(count)));
    if (static_cast<std::size_t>(count) < buffer_.size()) {
      return;  // that read emptied the pipe
    }
  }
}

void DescriptorCapture::append_locked(std::string_view bytes) {
  if (running_.size() == 1) {
    running_.front().bytes.append(bytes);
    return;
  }
  if (new_stray_segment_ || stray_.empty()) {
    StrayOutput stretch;
    for (const RunningCase& running : running_) {
      stretch.running.push_back(running.name);
    }
    stray_.push_back(std::move(stretch));
    new_stray_segment_ = false;
  }
  stray_.back().bytes.append(bytes);
}

}  // namespace testrun
