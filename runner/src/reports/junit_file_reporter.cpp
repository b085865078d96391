/*
 * Passes the events of a run to a JUnit reporter that writes into a file opened on construction,
 * and ignores listing events. run_finish has to be the last event, as it destroys the inner
 * reporter before completing the file.
 */
#include "reports/junit_file_reporter.hpp"

#include <utility>

#include "reports/report_file.hpp"

namespace testrun {

namespace {

class JunitFileReporter final : public Reporter {
 public:
  // Members are initialised in declaration order, so file_ exists by the time file_->out() is
  // called for junit_.
  explicit JunitFileReporter(const std::string& path)
      : file_(std::make_unique<ReportFile>(path)), junit_(make_junit_reporter(file_->out())) {}

  void discovery_start() override {}
  void test_discovered(const TestDescriptor&, std::string_view) override {}
  void discovery_finish(const ListTally&) override {}

  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    junit_->run_start(test_count, shuffle_seed);
  }
  void test_start(const TestDescriptor& test) override { junit_->test_start(test); }
  void test_timeout(const TestDescriptor& test) override { junit_->test_timeout(test); }
  void test_result(const CaseResult& result, const RunTally& tally) override {
    junit_->test_result(result, tally);
  }
  void run_finish(const RunTally& tally) override {
    junit_->run_finish(tally);
    // Released first, so that nothing still refers to the file's output when complete() runs.
    junit_.reset();
    file_->complete();
  }

 private:
  // Declared first, so that it closes after the reporter that writes to it.
  std::unique_ptr<ReportFile> file_;
  std::unique_ptr<Reporter> junit_;  // writes to file_
};

}  // namespace

std::unique_ptr<Reporter> make_junit_file_reporter(const std::string& path) {
  return std::make_unique<JunitFileReporter>(path);
}

}  // namespace testrun
