#include "reports/junit_file_reporter.hpp"

#include <utility>

#include "platform/fatal_events.hpp"
#include "platform/files.hpp"
#include "reports/output.hpp"

namespace testrun {

namespace {

class JunitFileReporter final : public Reporter {
 public:
  // A link is followed, so that the document replaces the file the link leads to and the link
  // stays: renamed over, the link itself would be replaced.
  explicit JunitFileReporter(const std::string& path)
      : target_(platform::resolve_output_target(path)),
        // The process number keeps programs that write the same file apart.
        temporary_path_(target_.replaced_in_one_step
                            ? target_.path + "." + std::to_string(platform::process_id()) + ".tmp"
                            : std::string()),
        file_(create_output_file(target_.replaced_in_one_step ? temporary_path_ : target_.path)),
        junit_(make_junit_reporter(*file_)) {}
  JunitFileReporter(const JunitFileReporter&) = delete;
  JunitFileReporter& operator=(const JunitFileReporter&) = delete;
  ~JunitFileReporter() override {
    if (!finished_ && target_.replaced_in_one_step) {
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
    if (target_.replaced_in_one_step) {
      platform::replace_file(temporary_path_, target_.path);
    }
    finished_ = true;
    return success;
  }

 private:
  platform::OutputTarget target_;
  std::string temporary_path_;  // only for a target replaced in one step
  std::unique_ptr<OutputStream> file_;
  std::unique_ptr<Reporter> junit_;  // writes to file_
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_file_reporter(const std::string& path) {
  return std::make_unique<JunitFileReporter>(path);
}

}  // namespace testrun
