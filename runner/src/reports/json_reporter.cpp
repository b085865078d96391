#include "reports/json_reporter.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/failure_report.hpp"
#include "reports/report_encoding.hpp"
#include "reports/stray_output.hpp"
#include "text/tags.hpp"

namespace testrun {

namespace {

// Opens an event object with its leading "type" and "event" members.
void open_event(JsonLineWriter& line, std::string_view type, std::string_view event) {
  line.open_object();
  line.string_member("type", type);
  line.string_member("event", event);
}

// The object is returned still open: the caller adds its members and then calls close_object.
JsonLineWriter event_object(std::string_view type, std::string_view event) {
  JsonLineWriter line;
  open_event(line, type, event);
  return line;
}

// Several outcomes share a word. A skipped test reads as ignored, and one past its time limit as
// failed, where the reason member from write_extra_member tells it apart.
std::string_view result_event(TestOutcome outcome) {
  switch (outcome) {
    case TestOutcome::Ok:
      return "ok";
    case TestOutcome::Ignored:
    case TestOutcome::Skipped:
      return "ignored";
    case TestOutcome::Failed:
    case TestOutcome::FailedWithMessage:
    case TestOutcome::TimeLimitExceeded:
      break;
  }
  return "failed";
}

// The text that explains a failed result, when it has one: its message, or every failed check
// of a case that went on after one; a case that failed every one of several tries says so in a
// last line.
std::optional<std::string> failure_message(const CaseResult& result) {
  std::optional<std::string> message;
  if (result.outcome == TestOutcome::FailedWithMessage) {
    message = result.message;
  } else if (result.outcome == TestOutcome::Failed && !result.failed_checks.empty()) {
    // One that ended at its first failure shows it in its output only.
    message = failed_checks_text(result.failed_checks);
  }
  if (const auto tries = every_try_failed_text(result.outcome, result.failed_tries)) {
    message = message.has_value() ? *message + "\n" + *tries : *tries;
  }
  return message;
}

// The member that explains a result, when its outcome has one.
void write_extra_member(JsonLineWriter& line, const CaseResult& result) {
  switch (result.outcome) {
    case TestOutcome::Ignored:
      if (result.descriptor.ignore_message.has_value()) {
        line.string_member("message", *result.descriptor.ignore_message);
      }
      break;
    case TestOutcome::Skipped:
      if (!result.message.empty()) {
        line.string_member("message", result.message);
      }
      break;
    case TestOutcome::TimeLimitExceeded:
      line.string_member("reason", "time limit exceeded");
      [[fallthrough]];
    case TestOutcome::FailedWithMessage:
    case TestOutcome::Failed:
      if (const std::optional<std::string> message = failure_message(result)) {
        line.string_member("message", *message);
      }
      break;
    case TestOutcome::Ok:
      // Passed after failed tries: how many tries failed.
      if (!result.failed_tries.empty()) {
        line.number_member("flaky", result.failed_tries.size());
      }
      break;
  }
}

}  // namespace

// The flush marks the end of an event. A stream such as HeldOutput may still hold the bytes for a
// moment.
void JsonReporter::write_line(const JsonLineWriter& line) {
  out_.write(line.text());
  out_.flush();
}

void JsonReporter::discovery_start() {
  JsonLineWriter line = event_object("suite", "discovery");
  line.close_object();
  write_line(line);
}

void JsonReporter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  JsonLineWriter line = event_object(kind_word, "discovered");
  line.string_member("name", test.name);
  line.bool_member("ignore", test.ignore);
  line.string_member("ignore_message", test.ignore_message.value_or(""));
  line.string_member("source_path", test.source_path);
  line.number_member("start_line", test.start_line);
  line.number_member("start_col", test.start_col);
  line.number_member("end_line", test.end_line);
  line.number_member("end_col", test.end_col);
  // Only a case with tags has the member, so that the listing of one without is as it was.
  if (const std::vector<std::string_view> tags = case_tags(test.tags); !tags.empty()) {
    line.string_array_member("tags", tags);
  }
  line.close_object();
  write_line(line);
}

void JsonReporter::discovery_finish(const ListTally& tally) {
  JsonLineWriter line = event_object("suite", "completed");
  line.number_member("tests", tally.tests);
  line.number_member("benchmarks", tally.benchmarks);
  // Ignored entries are not added to the total: 5 tests and 2 benchmarks give 7, whatever the
  // ignored count.
  line.number_member("total", tally.tests + tally.benchmarks);
  line.number_member("ignored", tally.ignored);
  line.close_object();
  write_line(line);
}

void JsonReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  JsonLineWriter line = event_object("suite", "started");
  line.number_member("test_count", test_count);
  // Without a shuffle the member is absent, not null or 0, so a reader can tell a seed of 0 from
  // no seed.
  if (shuffle_seed.has_value()) {
    line.number_member("shuffle_seed", *shuffle_seed);
  }
  line.close_object();
  write_line(line);
}

void JsonReporter::test_start(const TestDescriptor& test) {
  JsonLineWriter line = event_object("test", "started");
  line.string_member("name", test.name);
  line.close_object();
  write_line(line);
}

void JsonReporter::test_timeout(const TestDescriptor& test) {
  JsonLineWriter line = event_object("test", "timeout");
  line.string_member("name", test.name);
  line.close_object();
  write_line(line);
}

void JsonReporter::test_result(const CaseResult& result, const RunTally& tally) {
  // The name comes before the event here, unlike in every other test event.
  JsonLineWriter line(out_);
  line.open_object();
  line.string_member("type", "test");
  line.string_member("name", result.descriptor.name);
  line.string_member("event", result_event(result.outcome));
  if (result.exec_time.has_value()) {
    line.raw_member("exec_time", duration_seconds_text(*result.exec_time));
  }
  const bool output_reported = result.outcome != TestOutcome::Ok || tally.display_output;
  if (!result.captured_output.empty() && output_reported) {
    line.open_string_member("stdout");
    line.string_part(result.captured_output.bytes());
    line.close_string_member();
  }
  write_extra_member(line, result);
  line.close_object();
  write_line(line);
}

void JsonReporter::run_finish(const RunTally& tally) {
  // The suite's stray output is written out as it is escaped.
  JsonLineWriter line(out_);
  open_event(line, "suite", run_succeeded(tally) ? "ok" : "failed");
  line.number_member("passed", tally.passed);
  line.number_member("failed", tally.failed);
  line.number_member("ignored", tally.ignored);
  line.number_member("measured", tally.measured);
  line.number_member("filtered_out", tally.filtered_out);
  if (tally.not_run > 0) {
    line.number_member("not_run", tally.not_run);
  }
  if (tally.flaky > 0) {
    line.number_member("flaky", tally.flaky);
  }
  if (tally.failed_outside_the_tests) {
    line.raw_member("failed_outside_the_tests", "true");
  }
  if (tally.elapsed.has_value()) {
    line.raw_member("exec_time", duration_seconds_text(*tally.elapsed));
  }
  if (has_stray_output(tally.stray_output)) {
    line.open_string_member("stdout");
    stray_output_pieces(tally.stray_output,
                        [&line](std::string_view piece) { line.string_part(piece); });
    line.close_string_member();
  }
  line.close_object();
  write_line(line);
}

// The reporter writes to out at every event, so out must outlive it.
std::unique_ptr<Reporter> make_json_reporter(OutputStream& out) {
  return std::make_unique<JsonReporter>(out);
}

}  // namespace testrun
