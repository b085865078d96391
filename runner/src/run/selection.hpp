// Which registered cases take part in a run or a listing, in which order a run starts them, and
// on how many worker threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "cli/options.hpp"
#include "testrun/table.hpp"

namespace testrun {

// The registered cases, sorted by name. The descriptors stay where the program keeps them:
// a run refers to them and copies none, so a program of many cases holds each once.
using CaseList = std::span<const TestDescriptor* const>;

// The cases of a run or a listing, in the order a run starts them. Each entry points into the
// registry, or, for a case whose ignore flag the selection clears, at its copy in `cleared`.
struct Selection {
  std::vector<const TestDescriptor*> tests;
  std::deque<TestDescriptor> cleared;  // a deque: entries never move as it grows

  std::size_t size() const { return tests.size(); }
  const TestDescriptor& operator[](std::size_t case_index) const { return *tests[case_index]; }
};

// The cases the filters keep, in registry order, and of those only the ones whose tags the
// tag selection (TESTRUN_TAGS) selects. Under --include-ignored every kept case has its ignore
// flag cleared; under --ignored only the ignored cases are kept, with the flag cleared. With a
// shard, only that shard's part of them. Used by both the run and the listing.
Selection select_tests(const RunOptions& options, CaseList registry);

// The seed that orders a run: --shuffle-seed (or its setting) when given; else, when shuffling
// is on, the wall clock `now` as nanoseconds since the Unix epoch, truncated to 64 bits; else
// none. Throws InternalFailure when `now` is before the Unix epoch.
std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options,
                                              std::chrono::system_clock::time_point now);

// The same, reading the wall clock.
std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options);

// The selected cases in the order a run with this seed starts them. The order depends only on
// the seed and the names, so it is the same on every machine.
std::vector<const TestDescriptor*> shuffle_tests(std::uint64_t seed,
                                                 std::vector<const TestDescriptor*> tests);

// Worker threads of a run: --test-threads, else the TESTRUN_THREADS setting, else
// `available_processors`. Throws InternalFailure when the setting is not a positive integer.
// A listing never calls this, so the setting is only judged when a run starts.
std::size_t worker_count(const RunOptions& options, const EnvironmentLookup& environment,
                         std::size_t available_processors);

// The same, with the processors the platform makes available to the process.
std::size_t worker_count(const RunOptions& options, const EnvironmentLookup& environment);

}  // namespace testrun
