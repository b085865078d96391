// The records a child's part of a run sends its parent: every event read back as written,
// whatever pieces the pipe delivers them in, and bytes that are not such records refused.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/internal_failure.hpp"
#include "output/output_stream.hpp"
#include "recovery/wire_reporter.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

testrun::TestDescriptor descriptor_named(std::string_view name) {
  testrun::TestDescriptor descriptor;
  descriptor.name = name;
  return descriptor;
}

// The events carry a case's place in the list of names, not its name: FIRST reads back as 0 and
// SECOND as 1.
const testrun::TestDescriptor FIRST = descriptor_named("first");
const testrun::TestDescriptor SECOND = descriptor_named("second, with a comma");

// What the reader calls, written down in the order it comes.
class EventLog final : public testrun::WireEvents {
 public:
  void started(std::size_t index) override { lines.push_back("started " + std::to_string(index)); }
  void warned(std::size_t index) override { lines.push_back("warned " + std::to_string(index)); }
  // Optional parts are added only when present, so one that is lost or made up on the way changes
  // the line. Of each failed try only the number of checks is logged.
  void finished(std::size_t index, testrun::WireResult result) override {
    std::string line = "finished " + std::to_string(index) + " outcome " +
                       std::to_string(static_cast<int>(result.outcome)) + " message " +
                       result.message + " output " + result.output.joined();
    if (result.exec_time.has_value()) {
      line += " time " + std::to_string(result.exec_time->count());
    }
    line += " measured " + std::to_string(result.measured_time.count());
    for (const testrun::WireCheck& check : result.failed_checks) {
      line += " check " + check.file + ":" + std::to_string(check.line) + ":" +
              std::to_string(check.column) + " " + check.message;
    }
    for (const auto& attempt : result.failed_tries) {
      line += " try of " + std::to_string(attempt.size());
    }
    if (result.timed_out) {
      line += " timed out";
    }
    if (result.failure.has_value()) {
      line += " failure " + result.failure->file + " " + result.failure->message;
    }
    // Only the difference of the two times is logged, as they come from the clock while the test
    // runs and cannot stand in an expected text.
    if (result.span.has_value()) {
      line += " on worker " + std::to_string(result.span->worker) + " for " +
              std::to_string((result.span->ended - result.span->started).count());
    }
    lines.push_back(line);
  }
  void stray(std::vector<std::size_t> running, testrun::ChunkedBytes bytes) override {
    lines.push_back("stray of " + std::to_string(running.size()) + " " + bytes.joined());
  }
  void run_finished() override { lines.push_back("run finished"); }
  void handed_back(bool culprit_reported) override {
    lines.push_back(culprit_reported ? "handed back after its culprit" : "handed back");
  }

  std::vector<std::string> lines;
};

// A run of two cases as the reporter writes it.
std::string written_run() {
  testrun::StringOutput out;
  const std::vector<std::string_view> names{FIRST.name, SECOND.name};
  const std::unique_ptr<testrun::Reporter> reporter = testrun::make_wire_reporter(out, names);
  testrun::RunTally tally;
  const auto now = std::chrono::steady_clock::now();
  // The result below points to this span, so it has to live until test_result returns. The 250 are
  // ticks of the clock's own duration and read back as 250 whatever the length of a tick.
  const testrun::CaseSpan span{
      .worker = 3, .started = now, .ended = now + std::chrono::steady_clock::duration(250)};
  reporter->test_start(FIRST);
  reporter->test_start(SECOND);
  reporter->test_timeout(SECOND);
  // The output has a zero byte inside, at which a plain C string would end, so its length of 10 is
  // given.
  reporter->test_result(testrun::CaseResult{.descriptor = FIRST,
                                            .outcome = testrun::TestOutcome::Ok,
                                            .exec_time = std::chrono::nanoseconds(1500),
                                            .measured_time = std::chrono::nanoseconds(1500),
                                            .captured_output = testrun::CapturedOutput(
                                                std::string_view("line\n\0zero", 10)),
                                            .span = &span},
                        tally);
  // Fills fields the first result leaves out, and leaves out its exec_time, output and span. One
  // failed try is empty and one has a single check, which read back as "try of 0" and "try of 1".
  reporter->test_result(
      testrun::CaseResult{
          .descriptor = SECOND,
          .outcome = testrun::TestOutcome::FailedWithMessage,
          .message = "the test crashed: aborted (SIGABRT)",
          // Measured for a JUnit document, with no time shown on the console.
          .measured_time = std::chrono::nanoseconds(700),
          .failed_checks = {{{"a.cpp", 3, 5}, "assertion failed: x"}},
          .failed_tries = {testrun::FailedTry{}, testrun::FailedTry{{{{"b.cpp", 1, 1}, "y"}}}},
          .timed_out = true,
          .failure = testrun::FailedCheck{{"c.cpp", 9, 2}, "ended"}},
      tally);
  // Stray output travels in the tally, so it is sent by run_finish, and its event comes just
  // before "run finished".
  tally.stray_output.push_back(testrun::StrayOutput{.running = {FIRST.name, SECOND.name},
                                                    .bytes = testrun::ChunkedBytes("both\n")});
  reporter->run_finish(tally);
  // Appended to the stream directly, not through the reporter, and so the last event; the true
  // reads back as "after its culprit".
  out.write(testrun::handed_back_record(true));
  return out.text();
}

// Outcomes are logged by number, Ok as 0 and FailedWithMessage as 2, so reordering TestOutcome
// changes these lines. Two spaces in a row stand around an empty message or output.
const std::vector<std::string> WRITTEN_EVENTS{
    "started 0",
    "started 1",
    "warned 1",
    "finished 0 outcome 0 message  output " + std::string("line\n\0zero", 10) +
        " time 1500 measured 1500 on worker 3 for 250",
    "finished 1 outcome 2 message the test crashed: aborted (SIGABRT) output  measured 700 check "
    "a.cpp:3:5 "
    "assertion failed: x try of 0 try of 1 timed out failure c.cpp ended",
    "stray of 2 both\n",
    "run finished",
    "handed back after its culprit",
};

}  // namespace

TESTRUN_CASE(wire_records_read_back_as_written_in_any_pieces) {
  const std::string bytes = written_run();
  // Pieces of one byte break every record at each place within it, so the reader has to keep an
  // unfinished record from one call to the next.
  for (const std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    TESTRUN_INFO("pieces of ", piece, " bytes");
    EventLog log;
    testrun::WireReader reader(log, 2);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      TESTRUN_ASSERT(reader.take(std::string_view(bytes).substr(at, piece)));
    }
    // Equal events alone would not show bytes left over from a record that never ended.
    TESTRUN_EXPECT(!reader.mid_record());
    TESTRUN_EXPECT_EQ(log.lines, WRITTEN_EVENTS);
  }
}

TESTRUN_CASE(wire_reader_refuses_what_the_reporter_did_not_write) {
  const std::string bytes = written_run();
  struct Row {
    std::string_view label;
    std::string bytes;
    std::size_t cases;
  };
  std::string unknown_tag = bytes;
  // The first byte is the first record's tag. The rest stays as written, so only the tag can cause
  // the refusal.
  unknown_tag[0] = 'Z';
  // In the three records made by hand, the number after the tag letter matches the bytes that
  // follow, 8, 8 and 1, so the refusal has to come from reading the fields. The whole run given
  // with one case is refused where case 1 starts.
  const std::vector<Row> rows{
      {"an unknown record", unknown_tag, 2},
      {"a case index past the cases given", bytes, 1},
      {"a record shorter than its fields", std::string("R\x08\0\0\0", 5) + std::string(8, '\0'), 2},
      {"a count larger than the record",
       std::string("O\x08\0\0\0", 5) + std::string(7, '\0') + "\x7f", 2},
      {"a record longer than its fields", std::string("E\x01\0\0\0x", 6), 2},
  };
  for (const Row& row : rows) {
    TESTRUN_INFO(row.label);
    EventLog log;
    testrun::WireReader reader(log, row.cases);
    TESTRUN_EXPECT(!reader.take(row.bytes));
    // A refusal is final: the reader takes no later bytes either.
    TESTRUN_EXPECT(!reader.take("more"));
  }
}

TESTRUN_CASE(wire_reporter_refuses_a_case_it_was_not_given) {
  testrun::StringOutput out;
  const std::vector<std::string_view> names{FIRST.name};
  const std::unique_ptr<testrun::Reporter> reporter = testrun::make_wire_reporter(out, names);
  // SECOND is not in the list and has no index to send, so the reporter throws rather than write a
  // record for some other case.
  TESTRUN_ASSERT_THROWS(reporter->test_start(SECOND), testrun::InternalFailure);
}
