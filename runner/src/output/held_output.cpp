#include "output/held_output.hpp"

#include <cstring>

#include "platform/fatal_events.hpp"

namespace testrun {

HeldOutput::HeldOutput(OutputStream& target, std::optional<platform::NativeFile> native)
    : target_(target), native_(native), buffer_(std::make_unique_for_overwrite<char[]>(CAPACITY)) {}

HeldOutput::~HeldOutput() {
  try {
    write_out_held();
  } catch (const IoError&) {
    // Only reached while an error is already ending the run; that error is the one reported.
  }
}

void HeldOutput::write(std::string_view bytes) {
  if (held_ + bytes.size() > CAPACITY) {
    write_out_held();
    if (bytes.size() > CAPACITY) {
      target_.write(bytes);
      return;
    }
  }
  if (held_ == 0) {
    held_since_ = Clock::now();
  }
  std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
  held_ += bytes.size();
  // A handler on this thread sees the bytes only once they are all in.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  complete_.store(held_, std::memory_order_relaxed);
}

void HeldOutput::flush() {
  if (held_ > 0 && (held_ >= CAPACITY / 2 || Clock::now() >= held_since_ + LATENCY_BOUND)) {
    write_out_held();
  }
}

void HeldOutput::write_out_held() {
  if (held_ == 0) {
    return;
  }
  target_.write(std::string_view(buffer_.get(), held_));
  target_.flush();
  complete_.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held_ = 0;
}

std::optional<HeldOutput::Clock::time_point> HeldOutput::due() const {
  if (held_ == 0) {
    return std::nullopt;
  }
  return held_since_ + LATENCY_BOUND;
}

void HeldOutput::write_out_held_in_handler() const noexcept {
  if (native_.has_value()) {
    platform::write_in_handler(
        *native_, std::string_view(buffer_.get(), complete_.load(std::memory_order_relaxed)));
  }
}

}  // namespace testrun
