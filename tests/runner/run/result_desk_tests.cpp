// The result desk: every road a finished case takes reaches the reporter and the tally the same
// way, the worker's judgement is the one reported, and the run's verdict is the tally's.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_run.hpp"
#include "model/judgement.hpp"
#include "model/tally.hpp"
#include "output/output_stream.hpp"
#include "reports/reporter.hpp"
#include "row_check.hpp"
#include "run/result_desk.hpp"
#include "testrun/check.hpp"
#include "testrun/table.hpp"

namespace {

using std::chrono::milliseconds;
using testrun::CaseFinish;
using testrun::DeskSettings;
using testrun::ResultDesk;
using testrun::RunVerdict;
using testrun::TestDescriptor;
using testrun::TestOutcome;

// The desk is handed results that are already finished, so these descriptors need a name and a
// path but no function to run.
const TestDescriptor ALPHA{.name = "alpha", .source_path = "desk.cpp"};
const TestDescriptor BETA{.name = "beta", .source_path = "desk.cpp"};

std::string_view outcome_word(TestOutcome outcome) {
  // The outcome's number is the index, so the words must keep the order of the enumerators, and a
  // new outcome needs its word at the same position.
  static constexpr std::array<std::string_view, 6> WORDS = {
      "ok", "failed", "failed with message", "ignored", "time limit", "skipped"};
  return WORDS[static_cast<std::size_t>(outcome)];
}

// Each event as a line; a result with what the reporter was handed and the count it saw.
class RecordingReporter final : public testrun::Reporter {
 public:
  // Events are kept in order of arrival, so comparing the list also checks the order of the desk's
  // calls.
  std::vector<std::string> events;

  void run_start(std::size_t count, std::optional<std::uint64_t>) override {
    events.push_back("run_start " + std::to_string(count));
  }
  void test_start(const TestDescriptor& test) override {
    events.push_back("start " + std::string(test.name));
  }
  void test_timeout(const TestDescriptor& test) override {
    events.push_back("long " + std::string(test.name));
  }
  // Optional parts are written only when the result has them, so a part missing from the expected
  // line also checks that the desk did not invent it. The tally is read as it stands at the time
  // of the call.
  void test_result(const testrun::CaseResult& result, const testrun::RunTally& tally) override {
    std::string line = "result " + std::string(result.descriptor.name) + " " +
                       std::string(outcome_word(result.outcome));
    if (!result.message.empty()) {
      line += " \"" + result.message + "\"";
    }
    // The count is in nanoseconds: a time of 3 ms prints as 3000000.
    if (result.exec_time.has_value()) {
      line += " time " + std::to_string(result.exec_time->count());
    }
    line += " measured " + std::to_string(result.measured_time.count());
    if (!result.captured_output.empty()) {
      line += " output";
    }
    if (result.timed_out) {
      line += " timed out";
    }
    if (!result.failed_tries.empty()) {
      line += " tries " + std::to_string(result.failed_tries.size());
    }
    // The span is handed over by pointer, and null means that the case has none, as for the
    // crashed, ignored and not-run cases below.
    if (result.span != nullptr) {
      line += " span " + std::to_string(result.span->worker);
    }
    // The sum shows when the desk counts: the first result must print 0, as the reporter is told
    // before the tally takes that result in.
    line += " (counted " + std::to_string(tally.passed + tally.failed + tally.ignored) + ")";
    events.push_back(line);
  }
  void run_finish(const testrun::RunTally& tally) override {
    // Only the presence of the elapsed time is written, not its value, which keeps the line the
    // same for runs of differing length.
    events.push_back("run_finish passed " + std::to_string(tally.passed) + " failed " +
                     std::to_string(tally.failed) + " ignored " + std::to_string(tally.ignored) +
                     " not run " + std::to_string(tally.not_run) +
                     (tally.elapsed.has_value() ? " timed" : " untimed"));
  }
};

std::string_view verdict_word(RunVerdict verdict) {
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a verdict is added. The "?" after the switch is for a value outside the enumeration.
  switch (verdict) {
    case RunVerdict::passed:
      return "passed";
    case RunVerdict::failed:
      return "failed";
    case RunVerdict::only_skipped:
      return "only skipped";
  }
  return "?";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The fixed 2 ms show up in the expectations as 2000000 in the reporter's line and as <0.002s> in
// the log.
CaseFinish judged(TestOutcome outcome, std::string message = {}) {
  return CaseFinish{.judgement = {outcome, std::move(message)}, .measured_time = milliseconds(2)};
}

}  // namespace

// A case from a worker, from a child and after a crash: one road each to the log file, the
// reporter (before the tally counts it) and the tally.
TESTRUN_CASE(every_road_in_reaches_the_reporter_the_log_and_the_tally_alike) {
  RecordingReporter reporter;
  testrun::StringOutput log;
  // Five cases are announced and one is filtered out. The five results given below use up that
  // number exactly: three finished, one ignored and one not run.
  ResultDesk desk(DeskSettings{.report_times = true}, 5, 1, reporter, &log, nullptr, nullptr);
  desk.begin(std::nullopt);
  desk.case_started(ALPHA);

  // The worker judged its last try failed although the body completed (past its critical time,
  // say): the desk reports the worker's judgement and judges nothing again.
  testrun::CaseRun from_worker{.exec_time = milliseconds(3),
                               .captured_output = testrun::ChunkedBytes("said\n"),
                               .failed_tries = {testrun::FailedTry{}},
                               .span = testrun::CaseSpan{.worker = 2}};
  from_worker.judgement.outcome = TestOutcome::TimeLimitExceeded;
  // take answers whether the run should end now. This case failed, but fail_fast is off in the
  // settings, so the answer must be false.
  TESTRUN_ASSERT(!desk.take(ALPHA, std::move(from_worker)));

  CaseFinish from_child = judged(TestOutcome::Ok);
  // The worker number 7 differs from the 2 above, so a span carried over from the earlier result
  // would show in the events.
  from_child.span = testrun::CaseSpan{.worker = 7};
  desk.take(BETA, std::move(from_child));

  CaseFinish after_crash = judged(TestOutcome::FailedWithMessage, "the test crashed");
  // The mark is separate from the outcome: the result stays "failed with message" and gains "timed
  // out" beside it.
  after_crash.timed_out = true;
  desk.take(ALPHA, std::move(after_crash));
  // An ignored case has no time, so its line shows "measured 0" and no "time" part even with
  // report_times on.
  desk.take_ignored(BETA);
  // The desk supplies the message itself and reports the case as skipped, but the tally puts it
  // under not run and not under ignored.
  desk.take_not_run(ALPHA);
  // This is a notice only: it adds an event, and neither a log line nor a count.
  desk.case_running_long(BETA);
  desk.finish(milliseconds(9));

  // The first case was given only an execution time, yet its measured time reads the same 3000000,
  // so the desk fills one from the other. The time limit and the crash together make "failed 2".
  check_row("events", joined(reporter.events),
            std::string("run_start 5\n"
                        "start alpha\n"
                        "result alpha time limit time 3000000 measured 3000000 output tries 1 "
                        "span 2 (counted 0)\n"
                        "result beta ok time 2000000 measured 2000000 span 7 (counted 1)\n"
                        "result alpha failed with message \"the test crashed\" time 2000000 "
                        "measured 2000000 timed out (counted 2)\n"
                        "result beta ignored measured 0 (counted 3)\n"
                        "result alpha skipped \"not run: the run ended early\" measured 0 "
                        "(counted 4)\n"
                        "long beta\n"
                        "run_finish passed 1 failed 2 ignored 1 not run 1 timed\n"));
  // The log gets one line for each result, with the time in seconds after the name; cases that did
  // not run have no time. The long-running notice leaves no trace here.
  check_row("log", log.text(),
            std::string("failed (time limit exceeded) alpha <0.003s>\n"
                        "ok beta <0.002s>\n"
                        "failed: the test crashed alpha <0.002s>\n"
                        "ignored beta\n"
                        "ignored: not run: the run ended early alpha\n"));
  // Four and not five, as the case that was not run is left out of this count.
  check_row("counted", desk.counted(), std::size_t{4});
  check_row("filtered out", desk.tally().filtered_out, std::size_t{1});
  check_row("verdict", verdict_word(desk.verdict()), verdict_word(RunVerdict::failed));
}

// Without time reporting a result carries its measured time for the formats that always write
// one, and no execution time.
TESTRUN_CASE(execution_times_only_when_the_reports_show_them) {
  RecordingReporter reporter;
  // begin is not called, so there is no run_start event and the result is the first one recorded.
  ResultDesk desk(DeskSettings{}, 1, 0, reporter, nullptr, nullptr, nullptr);
  desk.take(ALPHA, judged(TestOutcome::Ok));
  check_row("result", reporter.events.at(0),
            std::string("result alpha ok measured 2000000 (counted 0)"));
}

TESTRUN_CASE(fail_fast_ends_the_run_at_the_first_failure_of_any_road) {
  struct Row {
    std::string_view label;
    bool fail_fast;
    TestOutcome outcome;
    // What take must return: true tells the caller to start nothing more.
    bool cut_short;
  };
  const std::array rows{
      Row{"failure under --fail-fast", true, TestOutcome::Failed, true},
      Row{"failure with a message under --fail-fast", true, TestOutcome::FailedWithMessage, true},
      Row{"time limit under --fail-fast", true, TestOutcome::TimeLimitExceeded, true},
      Row{"pass under --fail-fast", true, TestOutcome::Ok, false},
      Row{"skip under --fail-fast", true, TestOutcome::Skipped, false},
      Row{"failure without --fail-fast", false, TestOutcome::Failed, false},
  };
  for (const Row& row : rows) {
    // Each row gets its own reporter and desk, so a failure from an earlier row cannot decide the
    // answer of a later one.
    RecordingReporter reporter;
    ResultDesk desk(DeskSettings{.fail_fast = row.fail_fast}, 1, 0, reporter, nullptr, nullptr,
                    nullptr);
    check_row(row.label, desk.take(ALPHA, judged(row.outcome)), row.cut_short);
  }
}

// The verdict, and with it the exit status, comes from the tally alone.
TESTRUN_CASE(the_verdict_is_the_tallys) {
  struct Row {
    std::string_view label;
    std::vector<TestOutcome> outcomes;
    bool failed_outside_the_tests;
    RunVerdict verdict;
  };
  // No cases at all count as passed, while cases that were only ignored or skipped get a verdict
  // of their own. One pass lifts that verdict to passed, and a failure outside the tests outweighs
  // both.
  const std::vector<Row> rows{
      {"no cases", {}, false, RunVerdict::passed},
      {"all passed", {TestOutcome::Ok, TestOutcome::Ok}, false, RunVerdict::passed},
      {"one failed", {TestOutcome::Ok, TestOutcome::Failed}, false, RunVerdict::failed},
      {"past its time", {TestOutcome::TimeLimitExceeded}, false, RunVerdict::failed},
      {"only ignored and skipped",
       {TestOutcome::Ignored, TestOutcome::Skipped},
       false,
       RunVerdict::only_skipped},
      {"passed beside a skip", {TestOutcome::Skipped, TestOutcome::Ok}, false, RunVerdict::passed},
      {"failed outside the tests", {TestOutcome::Ok}, true, RunVerdict::failed},
      {"skipped and failed outside the tests", {TestOutcome::Skipped}, true, RunVerdict::failed},
  };
  for (const Row& row : rows) {
    RecordingReporter reporter;
    ResultDesk desk(DeskSettings{}, row.outcomes.size(), 0, reporter, nullptr, nullptr, nullptr);
    for (const TestOutcome outcome : row.outcomes) {
      desk.take(ALPHA, judged(outcome));
    }
    // The failure is noted before finish, and it belongs to no case, so it can change the verdict
    // without adding a result.
    if (row.failed_outside_the_tests) {
      desk.fail_outside_the_tests();
    }
    desk.finish(milliseconds(1));
    // The verdict is asked for twice, from the desk and from its tally by the free function. A
    // failure outside the tests must therefore be held in the tally itself, or the second check
    // would differ.
    check_row(row.label, verdict_word(desk.verdict()), verdict_word(row.verdict));
    check_row(std::string(row.label) + ", the tally's rule",
              verdict_word(testrun::verdict_of(desk.tally())), verdict_word(row.verdict));
  }
}

// A run cut short counts the cases it never started as not run; they fail nothing, and a
// benchmark measured under --bench counts as measured.
TESTRUN_CASE(cases_never_started_and_measured_benchmarks_are_counted_apart) {
  TestDescriptor benchmark{.name = "bench", .source_path = "desk.cpp"};
  // The function is never called here; its type alone makes the descriptor a benchmark, which the
  // desk counts apart under the bench setting.
  benchmark.function = testrun::BenchFunction{};
  const std::array<const TestDescriptor*, 2> never_started{&ALPHA, &BETA};
  RecordingReporter reporter;
  // Three cases are planned: one is taken as a result and the two others are never started.
  ResultDesk desk(DeskSettings{.bench = true}, 3, 0, reporter, nullptr, nullptr, nullptr);
  desk.take(benchmark, judged(TestOutcome::Ok));
  desk.count_never_started(never_started);
  desk.finish(milliseconds(1));
  // The benchmark's Ok goes to measured instead of passed. The verdict is still passed although no
  // case is counted as passed and two did not run.
  check_row("measured", desk.tally().measured, std::size_t{1});
  check_row("passed", desk.tally().passed, std::size_t{0});
  check_row("not run", desk.tally().not_run, std::size_t{2});
  check_row("not run names", desk.tally().not_run_tests.size(), std::size_t{2});
  // Progress counts the one result taken; the two cases that never started do not move it.
  check_row("progress done", desk.progress().done, std::size_t{1});
  check_row("verdict", verdict_word(desk.verdict()), verdict_word(RunVerdict::passed));
}
