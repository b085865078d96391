#include "reports/json_reporter.hpp"

#include <string>

#include "reports/report_encoding.hpp"
#include "reports/stray_output.hpp"

namespace testrun {

namespace {

std::string quoted_member(std::string_view key, std::string_view text) {
  return ", \"" + std::string(key) + "\": \"" + json_string_body(text) + "\"";
}

std::string number_member(std::string_view key, std::uint64_t value) {
  return ", \"" + std::string(key) + "\": " + std::to_string(value);
}

std::string time_member(std::chrono::nanoseconds duration) {
  return ", \"exec_time\": " + duration_seconds_text(duration);
}

std::string_view result_event(TestOutcome outcome) {
  switch (outcome) {
    case TestOutcome::Ok:
      return "ok";
    case TestOutcome::Ignored:
      return "ignored";
    case TestOutcome::Failed:
    case TestOutcome::FailedWithMessage:
    case TestOutcome::TimeLimitExceeded:
      break;
  }
  return "failed";
}

std::string extra_member(const CompletedTest& result) {
  switch (result.outcome) {
    case TestOutcome::FailedWithMessage:
      return quoted_member("message", result.message);
    case TestOutcome::Ignored:
      if (result.descriptor.ignore_message.has_value()) {
        return quoted_member("message", *result.descriptor.ignore_message);
      }
      return {};
    case TestOutcome::TimeLimitExceeded:
      return ", \"reason\": \"time limit exceeded\"";
    case TestOutcome::Ok:
    case TestOutcome::Failed:
      break;
  }
  return {};
}

}  // namespace

void JsonReporter::write_line(const std::string& object) {
  out_.write("{ " + object + " }\n");
  out_.flush();
}

void JsonReporter::discovery_start() {
  write_line(R"("type": "suite", "event": "discovery")");
}

void JsonReporter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  write_line(
      "\"type\": \"" + json_string_body(kind_word) + "\", \"event\": \"discovered\"" +
      quoted_member("name", test.name) + ", \"ignore\": " + (test.ignore ? "true" : "false") +
      quoted_member("ignore_message", test.ignore_message.value_or("")) +
      quoted_member("source_path", test.source_path) +
      number_member("start_line", test.start_line) + number_member("start_col", test.start_col) +
      number_member("end_line", test.end_line) + number_member("end_col", test.end_col));
}

void JsonReporter::discovery_finish(const ListTally& tally) {
  write_line(R"("type": "suite", "event": "completed")" + number_member("tests", tally.tests) +
             number_member("benchmarks", tally.benchmarks) +
             number_member("total", tally.tests + tally.benchmarks) +
             number_member("ignored", tally.ignored));
}

void JsonReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  std::string object =
      R"("type": "suite", "event": "started")" + number_member("test_count", test_count);
  if (shuffle_seed.has_value()) {
    object += number_member("shuffle_seed", *shuffle_seed);
  }
  write_line(object);
}

void JsonReporter::test_start(const TestDescriptor& test) {
  write_line(R"("type": "test", "event": "started")" + quoted_member("name", test.name));
}

void JsonReporter::test_timeout(const TestDescriptor& test) {
  write_line(R"("type": "test", "event": "timeout")" + quoted_member("name", test.name));
}

void JsonReporter::test_result(const CompletedTest& result, const RunTally& tally) {
  std::string object = "\"type\": \"test\"" + quoted_member("name", result.descriptor.name) +
                       ", \"event\": \"" + std::string(result_event(result.outcome)) + "\"";
  if (result.exec_time.has_value()) {
    object += time_member(*result.exec_time);
  }
  const bool output_reported = result.outcome != TestOutcome::Ok || tally.display_output;
  if (!result.captured_output.empty() && output_reported) {
    object += quoted_member("stdout", result.captured_output);
  }
  object += extra_member(result);
  write_line(object);
}

bool JsonReporter::run_finish(const RunTally& tally) {
  const bool success = tally.failed == 0;
  std::string object =
      "\"type\": \"suite\", \"event\": \"" + std::string(success ? "ok" : "failed") + "\"" +
      number_member("passed", tally.passed) + number_member("failed", tally.failed) +
      number_member("ignored", tally.ignored) + number_member("measured", tally.measured) +
      number_member("filtered_out", tally.filtered_out);
  if (tally.not_run > 0) {
    object += number_member("not_run", tally.not_run);
  }
  if (tally.elapsed.has_value()) {
    object += time_member(*tally.elapsed);
  }
  if (const std::string stray = stray_output_text(tally.stray_output); !stray.empty()) {
    object += quoted_member("stdout", stray);
  }
  write_line(object);
  return success;
}

std::unique_ptr<Reporter> make_json_reporter(OutputStream& out) {
  return std::make_unique<JsonReporter>(out);
}

}  // namespace testrun
