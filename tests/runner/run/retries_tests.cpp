// Retries of failed cases through the run: which cases run again and how often, what the result
// of the last try carries (its outcome, its output alone, the tries that failed before it), and
// how retries meet --fail-fast and cases running beside each other.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/guarded_run.hpp"
#include "reports/reporter.hpp"
#include "row_check.hpp"
#include "testrun/bencher.hpp"
#include "testrun/table.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::TestDescriptor;
using testrun::TestOutcome;

// What a planned case does on each try, one letter per try, the last one repeated: P passes,
// F fails an assertion, E fails two expectations and goes on, T throws a std::runtime_error,
// S skips itself. Every try first prints "try {n}". The cases of this program run at once, so
// each one plans its own indices.
constexpr std::size_t MAX_CASES = 16;
// Filled by planned before a run starts and only read while it runs, so plain views are enough
// here; the counters beside it are changed by the running cases and are atomic. The cases below
// use indices 0 to 12.
std::array<std::string_view, MAX_CASES> plans;
std::array<std::atomic<int>, MAX_CASES> tries;

void planned_body(std::size_t index) {
  // The increment returns the new value, so the first try is number 1.
  const int number = ++tries[index];
  std::cout << "try " << number << "\n";
  const std::string_view plan = plans[index];
  // The index stops at the plan's last letter: with "FP", try 1 reads F, try 2 reads P, and a
  // third try would read P again. The plan must not be empty, as size() - 1 would wrap around.
  const char action =
      plan[std::min<std::size_t>(static_cast<std::size_t>(number - 1), plan.size() - 1)];
  switch (action) {
    case 'F':
      // The number is never negative, so this fails on each try, and the message carries the try's
      // number as "left: 1", which lets the rows tell the tries apart.
      TESTRUN_ASSERT(number < 0);
      break;
    case 'E':
      // Both expectations fail and the body still runs to its end, so one try leaves two failures.
      TESTRUN_EXPECT_EQ(number, 0);
      TESTRUN_EXPECT(number < 0);
      break;
    case 'T':
      throw std::runtime_error("bad state");
    case 'S':
      testrun::skip("gone away");
    default:
      break;
  }
}

// Counts over the whole program and is never reset, so a test compares it with the value it had
// before the run.
std::atomic<int> bench_runs{0};
void failing_bench(testrun::Bencher&) {
  ++bench_runs;
  TESTRUN_ASSERT(false);
}

// Resets the counter along with the plan, so calling it again for the same index starts the tries
// from 1. It must be called before the run that uses the index. The plan is kept as a view, so its
// text has to outlive that run.
TestDescriptor planned(std::string_view name, std::size_t index, std::string_view plan) {
  plans[index] = plan;
  tries[index] = 0;
  return TestDescriptor{.name = name,
                        .source_path = "planned.cpp",
                        .start_line = 1,
                        .start_col = 1,
                        .kind = testrun::TestKind::unit,
                        .function = testrun::IndexedBody{&planned_body, index}};
}

class Recorder final : public testrun::Reporter {
 public:
  std::vector<testrun::CaseResult> results;
  std::vector<std::string> started;
  // This and the next count stay 0 until run_finish copies them from the final tally.
  std::size_t flaky = 0;
  std::size_t passed = 0;

  void test_start(const TestDescriptor& test) override { started.emplace_back(test.name); }
  void test_result(const testrun::CaseResult& result, const testrun::RunTally&) override {
    results.push_back(result);
  }
  void run_finish(const testrun::RunTally& tally) override {
    flaky = tally.flaky;
    passed = tally.passed;
  }
};

// The pointers refer to the caller's descriptors, which must stay in place until the run returns.
// The verdict is not passed on; the tests read what the recorder holds.
void run(const testrun::RunOptions& options, std::span<const TestDescriptor> registry,
         std::size_t workers, Recorder& recorder) {
  std::vector<const TestDescriptor*> pointers;
  for (const TestDescriptor& test : registry) {
    pointers.push_back(&test);
  }
  testrun::execute_run(options, pointers, workers, recorder, nullptr);
}

std::string_view outcome_word(TestOutcome outcome) {
  // Indexed by the outcome's number, so the order must follow the enumerators.
  static constexpr std::string_view WORDS[] = {"ok",      "failed",     "failed with message",
                                               "ignored", "time limit", "skipped"};
  return WORDS[static_cast<int>(outcome)];
}

// The failed tries as "[message|message][...]"; a try that failed only by its time is "[]".
std::string failed_tries_text(const std::vector<testrun::FailedTry>& failed_tries) {
  // No failed tries give an empty text, which differs from "[]" for one failed try without a
  // message. The plan "EP" gives one pair of brackets with two messages parted by "|".
  std::string text;
  for (const testrun::FailedTry& failed : failed_tries) {
    text += "[";
    for (std::size_t i = 0; i < failed.failures.size(); ++i) {
      text += (i > 0 ? "|" : "") + failed.failures[i].message;
    }
    text += "]";
  }
  return text;
}

std::string first_line(const testrun::CaseResult& result) {
  const std::string output = result.captured_output.bytes().joined();
  // Without a line break find returns npos, and substr then gives the whole output.
  return output.substr(0, output.find('\n'));
}

}  // namespace

TESTRUN_CASE(a_failed_case_runs_again_as_its_attribute_or_the_setting_says) {
  struct Row {
    std::string_view label;
    std::string_view plan;
    // Empty means that the case has no attribute and the setting applies. A 0 is an attribute like
    // the others and turns retries off.
    std::optional<std::uint32_t> attribute;
    std::uint32_t setting;
    std::string_view outcome;
    // The first try is included, so 2 retries of a case that keeps failing make 3 runs.
    int runs;
    std::string_view failed_tries;
    std::string_view first_output_line;  // of the try reported
    // 1 only when the case passed after a failed try; a skip or a failure at the end leaves it at
    // 0.
    std::size_t flaky;
  };
  // The failed tries are those before the last one. With plan "F", attribute 1 and setting 5 the
  // case runs twice: try 1 is listed as failed, and try 2 is the result itself, so the output
  // starts with "try 2" and the list has a single entry.
  const std::vector<Row> rows{
      {"no retries: one try", "FP", std::nullopt, 0, "failed", 1, "", "try 1", 0},
      {"setting: a failure, then a pass", "FP", std::nullopt, 2, "ok", 2,
       "[assertion failed: number < 0\n  left: 1\n right: 0]", "try 2", 1},
      {"setting: every try fails", "F", std::nullopt, 2, "failed", 3,
       "[assertion failed: number < 0\n  left: 1\n right: 0]["
       "assertion failed: number < 0\n  left: 2\n right: 0]",
       "try 3", 0},
      {"attribute wins over a larger setting", "F", 1, 5, "failed", 2,
       "[assertion failed: number < 0\n  left: 1\n right: 0]", "try 2", 0},
      {"attribute wins over a smaller setting", "FFP", 2, 1, "ok", 3,
       "[assertion failed: number < 0\n  left: 1\n right: 0]["
       "assertion failed: number < 0\n  left: 2\n right: 0]",
       "try 3", 1},
      {"attribute 0 turns the setting off", "FP", 0, 3, "failed", 1, "", "try 1", 0},
      {"a passing case runs once", "P", std::nullopt, 3, "ok", 1, "", "try 1", 0},
      {"failed expectations are the failures of one try", "EP", std::nullopt, 1, "ok", 2,
       "[assertion `left == right` failed\n  left: 1\n right: 0|assertion failed: number < 0\n  "
       "left: 1\n right: 0]",
       "try 2", 1},
      {"an exception is a failure", "TP", std::nullopt, 1, "ok", 2, "[bad state]", "try 2", 1},
      {"a skip after a failed try ends the tries", "FS", std::nullopt, 3, "skipped", 2,
       "[assertion failed: number < 0\n  left: 1\n right: 0]", "try 2", 0},
  };
  for (const Row& row : rows) {
    TESTRUN_INFO("row: ", row.label);
    TestDescriptor test = planned("case", 0, row.plan);
    test.retries = row.attribute;
    testrun::RunOptions options;
    options.retries = row.setting;
    Recorder recorder;
    run(options, std::span(&test, 1), 1, recorder);
    // However many tries ran, the reporter is given one result for the case.
    TESTRUN_ASSERT_EQ(recorder.results.size(), 1U);
    const testrun::CaseResult& result = recorder.results.front();
    check_row(row.label, outcome_word(result.outcome), row.outcome);
    check_row(row.label, tries[0].load(), row.runs);
    check_row(row.label, failed_tries_text(result.failed_tries), row.failed_tries);
    check_row(row.label, first_line(result), row.first_output_line);
    check_row(row.label, recorder.flaky, row.flaky);
  }
}

TESTRUN_CASE(cases_that_are_not_retried) {
  // A case that expects to fail passes on its first try here, which fails it.
  TestDescriptor expects_failure = planned("expects_failure", 1, "PF");
  // With the plan "PF" a second try would fail as expected and turn the outcome into a pass, so a
  // wrong retry would show in the outcome as well as in the count.
  expects_failure.should_panic.mode = testrun::ShouldPanicMode::yes;
  TestDescriptor bench{.name = "bench", .source_path = "bench.cpp", .function = &failing_bench};
  for (const TestDescriptor* test : {&expects_failure, &bench}) {
    // Tried both with the setting alone and with an attribute of its own; neither may bring a
    // second try.
    for (const std::optional<std::uint32_t> attribute :
         {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(3)}) {
      TESTRUN_INFO("case: ", test->name, ", attribute: ", attribute);
      // The attribute is set on a copy, so the descriptor stays unchanged for the next round.
      TestDescriptor copy = *test;
      copy.retries = attribute;
      testrun::RunOptions options;
      options.retries = 3;
      tries[1] = 0;
      const int bench_runs_before = bench_runs.load();
      Recorder recorder;
      run(options, std::span(&copy, 1), 1, recorder);
      TESTRUN_ASSERT_EQ(recorder.results.size(), 1U);
      TESTRUN_EXPECT(recorder.results.front().failed_tries.empty());
      TESTRUN_EXPECT(recorder.results.front().outcome != TestOutcome::Ok);
      // Only one of the two cases runs in each round, so the sum of the fresh counter and the
      // benchmark counter's growth is that case's number of tries.
      TESTRUN_EXPECT_EQ(tries[1].load() + bench_runs.load() - bench_runs_before, 1);
    }
  }
}

TESTRUN_CASE(a_try_that_reaches_its_critical_time_fails_and_runs_again) {
  TestDescriptor test = planned("slow", 2, "P");
  testrun::RunOptions options;
  options.retries = 1;
  // With limits of zero each try is past its critical time as soon as it ends, so the test needs
  // no sleep and does not depend on the machine's speed.
  options.time_options = testrun::TimeOptions{
      .enforce = true, .unit = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)}};
  Recorder recorder;
  run(options, std::span(&test, 1), 1, recorder);
  TESTRUN_ASSERT_EQ(recorder.results.size(), 1U);
  const testrun::CaseResult& result = recorder.results.front();
  TESTRUN_EXPECT_EQ(outcome_word(result.outcome), "time limit");
  TESTRUN_EXPECT_EQ(tries[2].load(), 2);
  // The body itself passed, so the failed try holds no messages and prints as an empty pair of
  // brackets.
  TESTRUN_EXPECT_EQ(failed_tries_text(result.failed_tries), "[]");
  TESTRUN_EXPECT(result.exec_time.has_value());
}

TESTRUN_CASE(fail_fast_acts_on_the_final_result) {
  struct Row {
    std::string_view label;
    std::string_view first_plan;
    std::vector<std::string> started;
  };
  const std::vector<Row> rows{
      {"a flaky pass goes on", "FP", {"a", "b"}},
      {"a failure of every try stops", "F", {"a"}},
  };
  for (const Row& row : rows) {
    // planned resets the counter for index 3 in each row, so the 2 checked below is this row's
    // own. One worker keeps the order fixed: "b" cannot start before the last try of "a" is over.
    const std::vector<TestDescriptor> registry{planned("a", 3, row.first_plan),
                                               planned("b", 4, "P")};
    testrun::RunOptions options;
    options.fail_fast = true;
    options.retries = 1;
    Recorder recorder;
    run(options, registry, 1, recorder);
    check_row(row.label, recorder.started, row.started);
    // Both rows use their one retry. What differs is the second try, which passes in the first row
    // and lets "b" start.
    check_row(row.label, tries[3].load(), 2);
  }
}

TESTRUN_CASE(retried_cases_beside_others_keep_only_their_last_output) {
  static constexpr std::array<std::string_view, 8> NAMES{"a", "b", "c", "d", "e", "f", "g", "h"};
  std::vector<TestDescriptor> registry;
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    // Even positions fail twice and then pass, which takes exactly the two retries allowed; odd
    // ones pass at once. That gives four retried cases among eight, on indices 5 to 12.
    registry.push_back(planned(NAMES[i], 5 + i, i % 2 == 0 ? "FFP" : "P"));
  }
  testrun::RunOptions options;
  options.retries = 2;
  options.show_output = true;
  Recorder recorder;
  run(options, registry, 4, recorder);
  TESTRUN_ASSERT_EQ(recorder.results.size(), NAMES.size());
  // With four workers the results can arrive in a different order each time, so each is judged by
  // its own content and not by its position.
  for (const testrun::CaseResult& result : recorder.results) {
    const bool retried = result.failed_tries.size() == 2;
    TESTRUN_INFO("case: ", result.descriptor.name);
    TESTRUN_EXPECT_EQ(outcome_word(result.outcome), "ok");
    TESTRUN_EXPECT_EQ(result.captured_output.bytes().joined(), retried ? "try 3\n" : "try 1\n");
  }
  // Four flaky cases confirm that the retried ones really were retried, as the loop above takes
  // that from the result it checks.
  TESTRUN_EXPECT_EQ(recorder.flaky, 4U);
  TESTRUN_EXPECT_EQ(recorder.passed, 8U);
}
