#include "reports/junit_reporter.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/failure_report.hpp"
#include "reports/report_encoding.hpp"
#include "reports/stray_output.hpp"
#include "reports/xml_writer.hpp"

namespace testrun {

namespace {

// The skip message of a case that never started because a crash or an exit ended the run.
constexpr std::string_view NOT_RUN_MESSAGE = "not run: the run ended early";

// Opens the test case element and writes its attributes; its content may follow.
void open_testcase(XmlWriter& xml, const TestDescriptor& test, std::chrono::nanoseconds duration) {
  const JunitNames names = junit_names(test.kind, test.name);
  xml.open_element("testcase");
  xml.attribute("classname", names.class_name);
  xml.attribute("name", names.test_name);
  xml.attribute("time", duration_seconds_text(duration));
}

void open_testcase(XmlWriter& xml, const StoredResult& result) {
  open_testcase(xml, result.descriptor, result.duration);
}

void write_system_out(XmlWriter& xml, const CapturedOutput& output) {
  xml.open_element("system-out");
  xml.cdata(output.bytes());
  xml.close_element();
}

void write_empty_element(XmlWriter& xml, std::string_view name) {
  xml.open_element(name);
  xml.close_element();
}

void write_failure(XmlWriter& xml, std::optional<std::string_view> message, std::string_view type) {
  xml.open_element("failure");
  if (message.has_value()) {
    xml.attribute("message", *message);
  }
  xml.attribute("type", type);
  xml.close_element();
}

// The headline CI servers show for a failure: the first line of its report. The whole report
// follows as the element's text.
std::string_view first_line(std::string_view text) {
  return text.substr(0, text.find('\n'));
}

// A case whose checks failed: the first failure's first line as message, and every failure with
// its position as the element's text, which CI servers show as the failure's details.
void write_failed_checks(XmlWriter& xml, const std::vector<FailedCheck>& checks,
                         const std::optional<std::string>& last_line) {
  xml.open_element("failure");
  xml.attribute("message", first_line(checks.front().message));
  xml.attribute("type", "assert");
  xml.cdata(last_line.has_value() ? failed_checks_text(checks) + "\n" + *last_line
                                  : failed_checks_text(checks));
  xml.close_element();
}

// A try that failed before the case passed, in the form CI servers read as a flaky test's:
// the first failure's first line as message, and every failure with its position as the text.
void write_flaky_failure(XmlWriter& xml, const FailedTry& failed) {
  xml.open_element("flakyFailure");
  if (failed.failures.empty()) {
    xml.attribute("message", "time limit exceeded");
    xml.attribute("type", "timeout");
  } else {
    xml.attribute("message", first_line(failed.failures.front().message));
    xml.attribute("type", "assert");
    xml.cdata(failed_checks_text(failed.failures));
  }
  xml.close_element();
}

// A skip with its reason; none when there is no reason.
void write_skipped(XmlWriter& xml, std::string_view reason) {
  xml.open_element("skipped");
  if (!reason.empty()) {
    xml.attribute("message", reason);
  }
  xml.close_element();
}

// The test case element of one stored result.
void write_testcase(XmlWriter& xml, const StoredResult& result, bool show_output) {
  switch (result.outcome) {
    case TestOutcome::Ignored:
      // An element of its own, so that a reader who counts the elements, or merges documents,
      // counts it as the tests attribute does.
      open_testcase(xml, result);
      write_skipped(xml, result.descriptor.ignore_message.value_or(""));
      xml.close_element();
      return;
    case TestOutcome::Ok:
      open_testcase(xml, result);
      for (const FailedTry& failed : result.failed_tries) {
        write_flaky_failure(xml, failed);
      }
      if (!result.captured_output.empty() && show_output) {
        write_system_out(xml, result.captured_output);
      }
      xml.close_element();
      return;
    case TestOutcome::Skipped:
      open_testcase(xml, result);
      write_skipped(xml, result.message);
      if (!result.captured_output.empty() && show_output) {
        write_system_out(xml, result.captured_output);
      }
      xml.close_element();
      return;
    case TestOutcome::Failed:
    case TestOutcome::FailedWithMessage: {
      // A case that failed every one of several tries says so in the message, or in a last line
      // of the text that lists its failures.
      const std::optional<std::string> tries =
          every_try_failed_text(result.outcome, result.failed_tries);
      open_testcase(xml, result);
      if (!result.failed_checks.empty()) {
        write_failed_checks(xml, result.failed_checks, tries);
      } else {
        std::optional<std::string> message;
        if (result.outcome == TestOutcome::FailedWithMessage) {
          message = result.message;
        }
        if (tries.has_value()) {
          message = message.has_value() ? *message + "\n" + *tries : *tries;
        }
        write_failure(xml, message, result.timed_out ? "timeout" : "assert");
      }
      if (!result.captured_output.empty()) {
        write_system_out(xml, result.captured_output);
      }
      xml.close_element();
      return;
    }
    case TestOutcome::TimeLimitExceeded:
      // The output of a test that ran too long is left out.
      open_testcase(xml, result);
      write_failure(xml, every_try_failed_text(result.outcome, result.failed_tries), "timeout");
      xml.close_element();
      return;
  }
}

// A case the run never started, as it ended early: an element of its own, so that a reader who
// takes the cases without a failure or a skip as passed counts only those that passed.
void write_not_run(XmlWriter& xml, const TestDescriptor& test) {
  open_testcase(xml, test, std::chrono::nanoseconds{0});
  write_skipped(xml, NOT_RUN_MESSAGE);
  xml.close_element();
}

}  // namespace

std::string junit_testcase_element(const StoredResult& result, bool show_output) {
  XmlWriter xml;
  write_testcase(xml, result, show_output);
  return xml.text();
}

JunitReporter::JunitReporter(OutputStream& out)
    : out_(out), list_reporter_(make_pretty_reporter(out, false, false, std::nullopt)) {}

void JunitReporter::discovery_start() {
  list_reporter_->discovery_start();
}

void JunitReporter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  list_reporter_->test_discovered(test, kind_word);
}

void JunitReporter::discovery_finish(const ListTally& tally) {
  list_reporter_->discovery_finish(tally);
}

void JunitReporter::run_start(std::size_t test_count,
                              std::optional<std::uint64_t> /*shuffle_seed*/) {
  // Every result is kept until the end; growing the list step by step would copy them often.
  results_.reserve(test_count);
  XmlWriter xml;
  xml.declaration();
  out_.write(xml.text());
  out_.flush();
}

void JunitReporter::test_result(const CaseResult& result, const RunTally& /*tally*/) {
  results_.push_back({.descriptor = result.descriptor,
                      .outcome = result.outcome,
                      .message = result.message,
                      .duration = result.measured_time,
                      .captured_output = result.captured_output,
                      .failed_checks = result.failed_checks,
                      .timed_out = result.timed_out,
                      .failed_tries = result.failed_tries});
  if (result.outcome == TestOutcome::Failed && result.failed_checks.empty() &&
      result.failure.has_value()) {
    results_.back().failed_checks.push_back(*result.failure);
  }
}

void JunitReporter::run_finish(const RunTally& tally) {
  // Written out in pieces as it is built: one string for the whole document would take fresh
  // memory, a page fault per 4 KiB, copies as it grows, and the captured output a second time.
  XmlWriter xml(out_);
  xml.open_element("testsuites");
  xml.open_element("testsuite", StartTagEnd::spaced);
  xml.attribute("name", "test");
  xml.attribute("package", "test");
  xml.attribute("id", "0");
  // A crash or an exit no testcase can be blamed for is the suite's error.
  xml.attribute("errors", tally.failed_outside_the_tests ? "1" : "0");
  xml.attribute("failures", tally.failed);
  xml.attribute("tests", tally.total);
  // Every case counted here has an element: ignored, skipped as it ran, or never started.
  xml.attribute("skipped", tally.ignored + tally.not_run);
  for (const StoredResult& result : results_) {
    write_testcase(xml, result, tally.display_output);
  }
  for (const TestDescriptor* test : tally.not_run_tests) {
    write_not_run(xml, *test);
  }
  if (has_stray_output(tally.stray_output)) {
    xml.open_element("system-out");
    xml.open_cdata();
    stray_output_pieces(tally.stray_output,
                        [&xml](std::string_view piece) { xml.cdata_part(piece); });
    xml.close_cdata();
    xml.close_element();
  } else {
    write_empty_element(xml, "system-out");
  }
  write_empty_element(xml, "system-err");
  xml.close_element();
  xml.close_element();
  xml.end_line();
  results_.clear();
  out_.write(xml.text());
  out_.flush();
}

std::unique_ptr<Reporter> make_junit_reporter(OutputStream& out) {
  return std::make_unique<JunitReporter>(out);
}

}  // namespace testrun
