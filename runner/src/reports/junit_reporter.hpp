// Reports a run as one XML document on one line: the declaration when the run starts, every
// result kept in completion order, and the whole document when the run finishes.
#pragma once

#include <memory>
#include <vector>

#include "platform/large_buffer.hpp"
#include "reports/reporter.hpp"

namespace testrun {

// One result as the document needs it once the run finishes.
struct StoredResult {
  TestDescriptor descriptor = {};
  TestOutcome outcome = TestOutcome::Ok;
  std::string message = {};              // FailedWithMessage: the failure; Skipped: the reason
  std::chrono::nanoseconds duration{0};  // as measured, whether or not the console shows times
  CapturedOutput captured_output = {};   // shared with the result, not copied
  // Failed after a check that let it go on; or, without such checks, the one where the body
  // ended (kept here rather than beside: an empty optional of it would cost every passing case
  // its size).
  std::vector<FailedCheck> failed_checks = {};
  bool timed_out = false;                    // stopped past its time limit
  std::vector<FailedTry> failed_tries = {};  // tries that failed before the one reported
};

class JunitReporter final : public Reporter {
 public:
  explicit JunitReporter(OutputStream& out);

  // A listing in this format is the human-readable list.
  void discovery_start() override;
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override;
  void discovery_finish(const ListTally& tally) override;

  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_result(const CaseResult& result, const RunTally& tally) override;
  void run_finish(const RunTally& tally) override;

 private:
  OutputStream& out_;
  std::unique_ptr<Reporter> list_reporter_;
  // Thousands of results fill megabytes, which the large buffer maps in at once rather than
  // a fault per page.
  std::vector<StoredResult, platform::LargeBufferAllocator<StoredResult>> results_;
};

// The test case element of one stored result.
std::string junit_testcase_element(const StoredResult& result, bool show_output);

}  // namespace testrun
