// The compact human-readable format: one character per passed or ignored test, wrapped with a
// progress mark, a line of its own per failed test, then the result sections and the summary.
#pragma once

#include <cstddef>

#include "output/output_stream.hpp"
#include "reports/reporter.hpp"

namespace testrun {

class TerseReporter final : public Reporter {
 public:
  // Terse lines look the same whatever the number of worker threads.
  TerseReporter(OutputStream& out, bool use_color);

  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;

  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_timeout(const TestDescriptor& test) override;
  void test_result(const CaseResult& result, const RunTally& tally) override;
  void run_finish(const RunTally& tally) override;

 private:
  void write_progress_mark();
  void write_status_character(std::string_view character, Color color);

  OutputStream& out_;
  bool use_color_;
  std::size_t test_count_ = 0;   // results written so far
  std::size_t test_column_ = 0;  // status characters on the current line
  std::size_t total_test_count_ = 0;
};

}  // namespace testrun
