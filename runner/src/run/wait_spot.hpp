// Where threads wait for a condition that another thread makes true, costing no system call
// while they are awake: a waiter watches the condition for a moment before it sleeps, and the
// other side makes the call that wakes them only when one has said that it sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/wait_loop.hpp"

namespace testrun {

class WaitSpot {
 public:
  using Clock = std::chrono::steady_clock;

  // Watches ready() for a moment (unless told not to: when the other side is not expected
  // soon), then sleeps until it holds or the deadline passes; returns whether it holds. ready()
  // must read what the other side writes with sequentially consistent atomics.
  template <typename Ready>
  bool wait(const Ready& ready, std::optional<Clock::time_point> deadline = std::nullopt,
            bool watch_first = true) {
    if (watch_first ? watch(ready) : ready()) {
      return true;
    }
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1);
    // Read after saying so: a waker that did not see the word made the condition true before,
    // and this reads it.
    while (!ready()) {
      if (!deadline.has_value()) {
        condition_.wait(lock);
      } else if (condition_.wait_until(lock, *deadline) == std::cv_status::timeout) {
        break;
      }
    }
    sleepers_.fetch_sub(1);
    return ready();
  }

  // Call after making the condition true with a sequentially consistent write.
  void wake() {
    if (sleepers_.load() > 0) {
      // Taken so that each waiter is either still before its last look or asleep already.
      const std::lock_guard lock(mutex_);
      condition_.notify_all();
    }
  }

 private:
  // A short case ends well within this, and waking a sleeping thread costs more than it takes.
  static constexpr auto WATCH_FOR = std::chrono::microseconds(20);
  static constexpr int LOOKS_PER_CLOCK_READ = 32;

  template <typename Ready>
  static bool watch(const Ready& ready) {
    const auto give_up = Clock::now() + WATCH_FOR;
    for (;;) {
      for (int look = 0; look < LOOKS_PER_CLOCK_READ; ++look) {
        if (ready()) {
          return true;
        }
        platform::relax_in_wait_loop();
      }
      if (Clock::now() >= give_up) {
        return ready();
      }
    }
  }

  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace testrun
