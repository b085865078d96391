// The reporter that gives every event to two reporters: the console format and the JUnit file.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "reports/tee_reporter.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::CaseResult;
using testrun::RunTally;
using testrun::TestDescriptor;

// Two logging reporters are joined by make_tee_reporter, and one call of each event is sent
// through the joined reporter. Both loggers append to the same string, so the text shows which of
// them got an event and also in what order. Comparing that text as a whole catches a lost event, a
// doubled one, or a second reporter that is served before the first.
constexpr std::string_view SOURCE = "tests/runner/reports/tee_reporter_tests.cpp";

}  // namespace

namespace {

// Writes every event it receives as one word into a shared log.
class LoggingReporter final : public testrun::Reporter {
 public:
  // Keeps a reference to the log, so the string must outlive the reporter; the name is a copy of
  // its own.
  LoggingReporter(std::string name, std::string& log) : name_(std::move(name)), log_(log) {}

  void discovery_start() override { note("discovery_start"); }
  void test_discovered(const TestDescriptor& test, std::string_view) override {
    note("discovered:" + std::string(test.name));
  }
  void discovery_finish(const testrun::ListTally&) override { note("discovery_finish"); }
  void run_start(std::size_t count, std::optional<std::uint64_t>) override {
    note("run_start:" + std::to_string(count));
  }
  void test_start(const TestDescriptor& test) override { note("start:" + std::string(test.name)); }
  void test_timeout(const TestDescriptor& test) override {
    note("timeout:" + std::string(test.name));
  }
  void test_result(const CaseResult& result, const RunTally&) override {
    note("result:" + std::string(result.descriptor.name));
  }
  void run_finish(const RunTally&) override { note("run_finish"); }

 private:
  // The space ends a word, so the expected text ends with a space too: name "1" and event
  // "run_start:1" give "1.run_start:1 ".
  void note(const std::string& event) { log_ += name_ + "." + event + " "; }

  std::string name_;
  std::string& log_;
};

}  // namespace

TESTRUN_CASE(tee_reporter_gives_every_event_to_both_in_turn) {
  // Declared before the tee, so it is destroyed after the reporters that refer to it.
  std::string log;
  const auto tee = testrun::make_tee_reporter(std::make_unique<LoggingReporter>("1", log),
                                              std::make_unique<LoggingReporter>("2", log));
  const TestDescriptor test{.name = "t", .source_path = SOURCE};
  RunTally tally;
  tee->discovery_start();
  tee->test_discovered(test, "test");
  tee->discovery_finish({});
  tee->run_start(1, std::nullopt);
  tee->test_start(test);
  tee->test_timeout(test);
  tee->test_result(CaseResult{.descriptor = test}, tally);
  tee->run_finish(tally);
  TESTRUN_ASSERT_EQ(log,
                    "1.discovery_start 2.discovery_start 1.discovered:t 2.discovered:t "
                    "1.discovery_finish 2.discovery_finish 1.run_start:1 2.run_start:1 "
                    "1.start:t 2.start:t 1.timeout:t 2.timeout:t 1.result:t 2.result:t "
                    "1.run_finish 2.run_finish ");
}
