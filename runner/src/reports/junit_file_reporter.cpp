#include "reports/junit_file_reporter.hpp"

#include <utility>

#include "platform/fatal_events.hpp"
#include "platform/files.hpp"
#include "reports/output.hpp"

namespace testrun {

namespace {

class JunitFileReporter final : public Reporter {
 public:
  explicit JunitFileReporter(std::string path)
      : path_(std::move(path)),
        // The process number keeps programs that write the same file apart.
        temporary_path_(path_ + "." + std::to_string(platform::process_id()) + ".tmp"),
        file_(create_output_file(temporary_path_)),
        junit_(make_junit_reporter(*file_)) {}
  JunitFileReporter(const JunitFileReporter&) = delete;
  JunitFileReporter& operator=(const JunitFileReporter&) = delete;
  ~JunitFileReporter() override {
    if (!renamed_) {
      junit_.reset();
      file_.reset();
      platform::remove_file(temporary_path_);
    }
  }

  void discovery_start() override {}
  void test_discovered(const TestDescriptor&, std::string_view) override {}
  void discovery_finish(const ListTally&) override {}

  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    junit_->run_start(test_count, shuffle_seed);
  }
  void test_start(const TestDescriptor& test) override { junit_->test_start(test); }
  void test_timeout(const TestDescriptor& test) override { junit_->test_timeout(test); }
  void test_result(const CompletedTest& result, const RunTally& tally) override {
    junit_->test_result(result, tally);
  }
  bool run_finish(const RunTally& tally) override {
    const bool success = junit_->run_finish(tally);
    // Closed first: an open file cannot be renamed on Windows.
    junit_.reset();
    file_.reset();
    platform::replace_file(temporary_path_, path_);
    renamed_ = true;
    return success;
  }

 private:
  std::string path_;
  std::string temporary_path_;
  std::unique_ptr<OutputStream> file_;
  std::unique_ptr<Reporter> junit_;  // writes to file_
  bool renamed_ = false;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_file_reporter(const std::string& path) {
  return std::make_unique<JunitFileReporter>(path);
}

}  // namespace testrun
