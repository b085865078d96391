/*
 * Fans each reporter event out to two owned reporters, one after the other on the calling thread,
 * with the same arguments. The tee keeps no state beyond the two pointers, so order and totals are
 * whatever the caller supplies.
 */
#include "reports/tee_reporter.hpp"

#include <utility>

namespace testrun {

namespace {

class TeeReporter final : public Reporter {
 public:
  // Takes ownership of both reporters. Neither may be null, since every event dereferences both
  // without a check.
  TeeReporter(std::unique_ptr<Reporter> first, std::unique_ptr<Reporter> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  void discovery_start() override {
    first_->discovery_start();
    second_->discovery_start();
  }
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override {
    first_->test_discovered(test, kind_word);
    second_->test_discovered(test, kind_word);
  }
  void discovery_finish(const ListTally& tally) override {
    first_->discovery_finish(tally);
    second_->discovery_finish(tally);
  }
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    first_->run_start(test_count, shuffle_seed);
    second_->run_start(test_count, shuffle_seed);
  }
  void test_start(const TestDescriptor& test) override {
    first_->test_start(test);
    second_->test_start(test);
  }
  void test_timeout(const TestDescriptor& test) override {
    first_->test_timeout(test);
    second_->test_timeout(test);
  }
  // Both calls get the same result and tally objects, not copies, so the two reports are built
  // from identical figures.
  void test_result(const CaseResult& result, const RunTally& tally) override {
    first_->test_result(result, tally);
    second_->test_result(result, tally);
  }
  void run_finish(const RunTally& tally) override {
    first_->run_finish(tally);
    second_->run_finish(tally);
  }

 private:
  // Members are destroyed in reverse order, so the second reporter goes away before the first.
  std::unique_ptr<Reporter> first_;
  std::unique_ptr<Reporter> second_;
};

}  // namespace

std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second) {
  return std::make_unique<TeeReporter>(std::move(first), std::move(second));
}

}  // namespace testrun
