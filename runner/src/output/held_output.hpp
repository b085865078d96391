// The report stream of a run. Report bytes are held back for a moment so that the events of
// many short cases reach the output in one write rather than a write each, while a reader still
// sees every event promptly: the held bytes go out once the oldest has waited LATENCY_BOUND,
// once many are held, whenever the run is about to wait for something longer than that (the
// run asks due()), at the end of the run, and when a crash ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "output/output_stream.hpp"
#include "platform/standard_streams.hpp"

namespace testrun {

class HeldOutput final : public OutputStream {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest a report byte is held back while the run goes on.
  static constexpr std::chrono::milliseconds LATENCY_BOUND{5};
  // Held bytes go out when this many are held; a write that does not fit goes out at once.
  static constexpr std::size_t CAPACITY = 64 * 1024;

  // native: the file beneath target, written from a crash handler; none when there is no such
  // file (then a crash that cannot complete the reports loses what is held).
  HeldOutput(OutputStream& target, std::optional<platform::NativeFile> native);
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  // Writes what is held, unless a write error is already ending the run.
  ~HeldOutput() override;

  void write(std::string_view bytes) override;
  // Writes what is held when it is due or when much is held.
  void flush() override;
  // Writes everything held now, due or not.
  void write_out_held();
  // When what is held now must be out; none when nothing is held.
  std::optional<Clock::time_point> due() const;

  // For a crash that ends the process without completing the reports: writes the held bytes
  // as far as they were complete. Async-signal-safe; call it only where no other thread can be
  // using this stream.
  void write_out_held_in_handler() const noexcept;

 private:
  OutputStream& target_;
  std::optional<platform::NativeFile> native_;
  std::unique_ptr<char[]> buffer_;  // never reallocated, so a handler may read it
  std::size_t held_ = 0;
  // The held bytes that are complete, for a handler.
  std::atomic<std::size_t> complete_{0};
  Clock::time_point held_since_;
};

}  // namespace testrun
