#include "reports/junit_reporter.hpp"

#include <string>

#include "reports/report_encoding.hpp"
#include "reports/stray_output.hpp"

namespace testrun {

namespace {

constexpr std::string_view DECLARATION = R"(<?xml version="1.0" encoding="UTF-8"?>)";

std::string testcase_start(const StoredResult& result) {
  const JunitNames names = junit_names(result.descriptor.kind, result.descriptor.name);
  return "<testcase classname=\"" + xml_attribute_value(names.class_name) + "\" name=\"" +
         xml_attribute_value(names.test_name) + "\" time=\"" +
         duration_seconds_text(result.duration) + "\"";
}

std::string system_out(std::string_view output) {
  return "<system-out>" + cdata_form(output) + "</system-out>";
}

std::string failed_element(const StoredResult& result, std::string_view failure) {
  std::string element = testcase_start(result) + ">" + std::string(failure);
  if (!result.captured_output.empty()) {
    element += system_out(result.captured_output);
  }
  return element + "</testcase>";
}

}  // namespace

std::string junit_testcase_element(const StoredResult& result, bool show_output) {
  switch (result.outcome) {
    case TestOutcome::Ignored:
      return {};
    case TestOutcome::Ok:
      if (result.captured_output.empty() || !show_output) {
        return testcase_start(result) + "/>";
      }
      return testcase_start(result) + ">" + system_out(result.captured_output) + "</testcase>";
    case TestOutcome::Failed:
      return failed_element(result, R"(<failure type="assert"/>)");
    case TestOutcome::FailedWithMessage:
      return failed_element(result, "<failure message=\"" + xml_attribute_value(result.message) +
                                        "\" type=\"assert\"/>");
    case TestOutcome::TimeLimitExceeded:
      break;
  }
  return testcase_start(result) + R"(><failure type="timeout"/></testcase>)";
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

void JunitReporter::run_start(std::size_t, std::optional<std::uint64_t>) {
  out_.write(DECLARATION);
  out_.flush();
}

void JunitReporter::test_start(const TestDescriptor&) {}

void JunitReporter::test_timeout(const TestDescriptor&) {}

void JunitReporter::test_result(const CompletedTest& result, const RunTally&) {
  results_.push_back({.descriptor = result.descriptor,
                      .outcome = result.outcome,
                      .message = result.message,
                      .duration = result.exec_time.value_or(std::chrono::nanoseconds{0}),
                      .captured_output = result.captured_output});
}

bool JunitReporter::run_finish(const RunTally& tally) {
  std::string document =
      "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
      std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) + "\" skipped=\"" +
      std::to_string(tally.ignored) + "\" >";
  for (const StoredResult& result : results_) {
    document += junit_testcase_element(result, tally.display_output);
  }
  const std::string stray = stray_output_text(tally.stray_output);
  document += stray.empty() ? "<system-out/>" : system_out(stray);
  document += "<system-err/></testsuite></testsuites>\n";
  results_.clear();
  out_.write(document);
  out_.flush();
  return tally.failed == 0;
}

std::unique_ptr<Reporter> make_junit_reporter(OutputStream& out) {
  return std::make_unique<JunitReporter>(out);
}

}  // namespace testrun
