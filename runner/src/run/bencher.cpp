#include "testrun/bencher.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

// A batch runs at least this long, so that the clock's resolution does not show in the result.
constexpr auto SAMPLE_TARGET = std::chrono::milliseconds(1);
constexpr std::size_t SAMPLE_COUNT = 50;
// Slow routines take fewer samples: sampling stops once this much time has gone by.
constexpr auto MEASURE_BUDGET = std::chrono::milliseconds(500);
constexpr std::size_t MINIMUM_SAMPLES = 5;

std::chrono::nanoseconds time_batch(void (*batch)(void*, std::uint64_t), void* context,
                                    std::uint64_t count) {
  const auto start = Clock::now();
  batch(context, count);
  return Clock::now() - start;
}

}  // namespace

void Bencher::run_batches(Batch batch, void* context) {
  if (mode_ == Mode::run_once) {
    batch(context, 1);
    return;
  }
  std::uint64_t count = 1;
  std::chrono::nanoseconds elapsed = time_batch(batch, context, count);
  while (elapsed < SAMPLE_TARGET && count < (std::uint64_t{1} << 40)) {
    count *= 2;
    elapsed = time_batch(batch, context, count);
  }
  std::vector<std::uint64_t> per_iter;
  per_iter.reserve(SAMPLE_COUNT);
  const auto sampling_start = Clock::now();
  while (per_iter.size() < SAMPLE_COUNT &&
         (per_iter.size() < MINIMUM_SAMPLES || Clock::now() - sampling_start < MEASURE_BUDGET)) {
    const auto sample = time_batch(batch, context, count);
    per_iter.push_back(static_cast<std::uint64_t>(sample.count()) / count);
  }
  std::sort(per_iter.begin(), per_iter.end());
  summary_ = BenchSummary{.median_ns_per_iter = per_iter[per_iter.size() / 2],
                          .spread_ns_per_iter = per_iter.back() - per_iter.front()};
}

}  // namespace testrun
