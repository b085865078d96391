// The report events of a listing and a run, and the records they carry. One implementation
// per output format; only the runner's main thread calls a reporter, in the order the events
// are declared here. Every operation may throw IoError.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/case_result.hpp"
#include "model/tally.hpp"
#include "model/time_rules.hpp"
#include "output/output_stream.hpp"
#include "testrun/table.hpp"

namespace testrun {

// The state of a listing.
struct ListTally {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
  OutputStream* log_file = nullptr;
};

// Every event does nothing by default, so a format overrides only the events it writes.
// Descriptors are small values whose texts belong to the registry, which outlives every
// listing and run; a copied descriptor therefore stays valid.
class Reporter {
 public:
  virtual ~Reporter() = default;

  // A listing begins.
  virtual void discovery_start() {}
  // One listed entry; kind_word is "test" or "benchmark". The descriptor reference and
  // kind_word are valid during the call only.
  virtual void test_discovered(const TestDescriptor& /*test*/, std::string_view /*kind_word*/) {}
  // The listing ends. The tally is valid during the call only.
  virtual void discovery_finish(const ListTally& /*tally*/) {}

  // A run begins; the seed is present when the order is shuffled.
  virtual void run_start(std::size_t /*test_count*/,
                         std::optional<std::uint64_t> /*shuffle_seed*/) {}
  // A test is about to be started. The descriptor reference stays valid until run_finish
  // returns.
  virtual void test_start(const TestDescriptor& /*test*/) {}
  // A test has been running for 60 seconds (only with several worker threads). The descriptor
  // reference stays valid until run_finish returns.
  virtual void test_timeout(const TestDescriptor& /*test*/) {}
  // A test finished; the tally does not yet count it. The result is valid during the call
  // only (copy its message and output to keep them); the tally stays valid until run_finish
  // returns, but changes after this call.
  virtual void test_result(const CaseResult& /*result*/, const RunTally& /*tally*/) {}
  // The run ends. The tally is valid during the call only.
  virtual void run_finish(const RunTally& /*tally*/) {}
};

// The reporters of the four formats; each writes to out for its lifetime. A listing uses the
// pretty (also for junit), terse or json reporter, never with colour or time options.
std::unique_ptr<Reporter> make_pretty_reporter(OutputStream& out, bool use_color,
                                               bool multithreaded,
                                               std::optional<TimeOptions> time_options);
std::unique_ptr<Reporter> make_terse_reporter(OutputStream& out, bool use_color,
                                              bool multithreaded);
std::unique_ptr<Reporter> make_json_reporter(OutputStream& out);
std::unique_ptr<Reporter> make_junit_reporter(OutputStream& out);

}  // namespace testrun
