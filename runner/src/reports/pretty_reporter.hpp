// The default human-readable format: one line per test, "test {name} ... ok", with optional
// execution times, then the result sections and the summary.
#pragma once

#include <optional>

#include "cli/options.hpp"
#include "output/output_stream.hpp"
#include "reports/reporter.hpp"

namespace testrun {

class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(OutputStream& out, bool use_color, bool multithreaded,
                 std::optional<TimeOptions> time_options);

  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finish(const ListTally& tally) override;

  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_start(const TestDescriptor& test) override;
  void test_timeout(const TestDescriptor& test) override;
  void test_result(const CaseResult& result, const RunTally& tally) override;
  void run_finish(const RunTally& tally) override;

 private:
  void write_head(const TestDescriptor& test);
  void write_time_annotation(const CaseResult& result);

  OutputStream& out_;
  bool use_color_;
  // With several worker threads results arrive in completion order, so the head of a test
  // line waits for its result instead of being written when the test starts.
  bool multithreaded_;
  std::optional<TimeOptions> time_options_;  // absent when time reporting is off
};

}  // namespace testrun
