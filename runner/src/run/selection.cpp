/*
 * Filtering, sharding, seeding, shuffling and counting the workers are separate steps here that
 * share no state beyond their arguments. Selection tests each registered case against the options
 * in turn and cuts the shard from what is left, still in registry order. Shuffling then permutes a
 * finished list, driven by a seed and a hash of the names in it. The overloads with fewer
 * parameters read the clock or the processor count and pass it to the full ones.
 */
#include "run/selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "base/internal_failure.hpp"
#include "platform/platform.hpp"
#include "run/sharding.hpp"
#include "run/siphash.hpp"
#include "text/escaped_text.hpp"
#include "text/tags.hpp"

namespace testrun {

namespace {

constexpr std::string_view THREADS_SETTING = "TESTRUN_THREADS";

bool filter_matches(std::string_view filter, std::string_view name, bool exact) {
  return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool any_filter_matches(const std::vector<std::string>& filters, std::string_view name,
                        bool exact) {
  return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
    return filter_matches(filter, name, exact);
  });
}

bool is_kept(const RunOptions& options, const TestDescriptor& test) {
  // With no filters every name passes this test; with several, one match is enough.
  if (!options.filters.empty() && !any_filter_matches(options.filters, test.name, options.exact)) {
    return false;
  }
  // A skip match wins over a filter match: filter `cart` with skip `cart_empty` keeps `cart_total`
  // and drops `cart_empty_list`.
  if (!options.skip.empty() && any_filter_matches(options.skip, test.name, options.exact)) {
    return false;
  }
  if (options.exclude_should_panic && test.should_panic.mode != ShouldPanicMode::no) {
    return false;
  }
  // In the other modes an ignored case stays in the list.
  if (options.ignored_mode == IgnoredMode::only && !test.ignore) {
    return false;
  }
  if (options.tag_selection.has_value() &&
      !tags_match(*options.tag_selection, case_tags(test.tags))) {
    return false;
  }
  return true;
}

// The hash of the selected names, which ties the shuffled order to exactly this selection.
std::uint64_t names_hash(const std::vector<const TestDescriptor*>& tests) {
  std::string message;
  append_le64(message, tests.size());
  for (const TestDescriptor* test : tests) {
    append_le64(message, 2);
    message.append(test->name);
    // UTF-8 text never contains this byte, so it marks where a name ends: `ab`, `c` and `a`, `bc`
    // give different messages.
    message.push_back(static_cast<char>(0xff));
    append_le64(message, 0);
  }
  return siphash13(message);
}

}  // namespace

Selection select_tests(const RunOptions& options, CaseList registry) {
  Selection selection;
  // Room for every row at once. What a filter leaves unused is only reserved, never touched.
  selection.tests.reserve(registry.size());
  for (const TestDescriptor* test : registry) {
    if (!is_kept(options, *test)) {
      continue;
    }
    // Comes after is_kept, which has to see the flag as registered. The registry is const, so the
    // flag is cleared on a copy. A copied Selection would still point into the first one's deque;
    // moving it keeps the pointers good.
    if (options.ignored_mode != IgnoredMode::normal && test->ignore) {
      selection.cleared.push_back(*test);
      selection.cleared.back().ignore = false;
      test = &selection.cleared.back();
    }
    selection.tests.push_back(test);
  }
  // Positions count only the kept cases: of five, index 1 of total 2 gets positions 1 and 3.
  if (options.shard.has_value()) {
    selection.tests = shard_cases(std::move(selection.tests), *options.shard);
  }
  return selection;
}

std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options,
                                              std::chrono::system_clock::time_point now) {
  if (options.shuffle_seed.has_value()) {
    return options.shuffle_seed;
  }
  if (!options.shuffle) {
    return std::nullopt;
  }
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  // The cast below would turn a negative count into a huge seed without a word.
  if (since_epoch.count() < 0) {
    throw InternalFailure{"Failed to get system time: the clock reads " +
                          std::to_string(-since_epoch.count()) + " ns before the Unix epoch"};
  }
  return static_cast<std::uint64_t>(since_epoch.count());
}

std::optional<std::uint64_t> run_shuffle_seed(const RunOptions& options) {
  return run_shuffle_seed(options, std::chrono::system_clock::now());
}

std::vector<const TestDescriptor*> shuffle_tests(std::uint64_t seed,
                                                 std::vector<const TestDescriptor*> tests) {
  // Taken before the first swap, as the hash depends on the order of the names.
  const std::uint64_t names = names_hash(tests);
  std::uint64_t state = seed;
  const std::size_t count = tests.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string message;
    append_le64(message, state);
    append_le64(message, names);
    state = siphash13(message);
    // Picks from the places not yet settled, i itself included: with count 5 and i 2, a state that
    // leaves remainder 1 modulo 3 gives j = 3. The divisor never falls below 1, and swapping keeps
    // each case exactly once.
    const std::size_t j = i + static_cast<std::size_t>(state % (count - i));
    std::swap(tests[i], tests[j]);
  }
  return tests;
}

std::size_t worker_count(const RunOptions& options, const EnvironmentLookup& environment,
                         std::size_t available_processors) {
  if (options.test_threads.has_value()) {
    return *options.test_threads;
  }
  if (const std::optional<std::string> setting = environment(THREADS_SETTING)) {
    const DecimalNumber number = parse_unsigned_decimal(*setting, SIZE_MAX);
    // Zero is a valid number to parse, so it needs its own test.
    if (!number.error.empty() || number.value == 0) {
      throw InternalFailure{std::string(THREADS_SETTING) + " is `" + escaped_text(*setting) +
                            "`, should be a positive integer."};
    }
    return static_cast<std::size_t>(number.value);
  }
  // A reported count of 0 still gives one worker.
  return std::max<std::size_t>(available_processors, 1);
}

std::size_t worker_count(const RunOptions& options, const EnvironmentLookup& environment) {
  return worker_count(options, environment, platform::available_processors());
}

}  // namespace testrun
