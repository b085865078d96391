// Reports a listing or a run as JSON event lines: one complete object per event, each line
// written in one piece and flushed, so a reader can follow the stream while the run goes on.
#pragma once

#include "reports/json_writer.hpp"
#include "reports/reporter.hpp"

namespace testrun {

class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(OutputStream& out) : out_(out) {}

  void discovery_start() override;
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finish(const ListTally& tally) override;
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_start(const TestDescriptor& test) override;
  void test_timeout(const TestDescriptor& test) override;
  void test_result(const CaseResult& result, const RunTally& tally) override;
  void run_finish(const RunTally& tally) override;

 private:
  void write_line(const JsonLineWriter& line);

  OutputStream& out_;
};

}  // namespace testrun
