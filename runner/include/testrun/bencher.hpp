// The driver handed to a benchmark function of the table (a BenchFunction row):
//
//   void sums_a_range(testrun::Bencher& bencher) {
//     std::vector<int> values(1000, 1);
//     bencher.iter([&] { return std::accumulate(values.begin(), values.end(), 0); });
//   }
//
// When benchmarks are asked for (--bench), iter measures the routine: it runs it in batches
// long enough for the clock to resolve and keeps the median time per call over the samples.
// Otherwise the benchmark runs as a plain test and iter calls the routine exactly once.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace testrun {

// Nanoseconds per call: the median of the samples and the spread between the fastest and the
// slowest sample.
struct BenchSummary {
  std::uint64_t median_ns_per_iter = 0;
  std::uint64_t spread_ns_per_iter = 0;
};

class Bencher {
 public:
  enum class Mode { run_once, measure };

  explicit Bencher(Mode mode) : mode_(mode) {}

  template <typename Routine>
  void iter(Routine&& routine) {
    using Callable = std::remove_reference_t<Routine>;
    run_batches(
        [](void* context, std::uint64_t count) {
          auto& callable = *static_cast<Callable*>(context);
          for (std::uint64_t i = 0; i < count; ++i) {
            if constexpr (std::is_void_v<decltype(callable())>) {
              callable();
            } else {
              keep(callable());
            }
          }
        },
        static_cast<void*>(&routine));
  }

  // The measurement of the last iter call; absent when iter was not called or ran once.
  const std::optional<BenchSummary>& summary() const { return summary_; }

 private:
  using Batch = void (*)(void* context, std::uint64_t count);

  // Keeps the compiler from dropping a routine whose result nobody reads.
  template <typename T>
  static void keep(const T& value) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" : : "r"(&value) : "memory");
#else
    volatile const void* sink = &value;
    (void)sink;
#endif
  }

  void run_batches(Batch batch, void* context);

  Mode mode_;
  std::optional<BenchSummary> summary_;
};

}  // namespace testrun
