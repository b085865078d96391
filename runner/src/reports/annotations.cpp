#include "reports/annotations.hpp"

#include <cstdint>

namespace testrun {

namespace {

// Goes over the original text once, so the percent signs it adds are not escaped again: "5%\n"
// becomes "5%25%0A".
void append_escaped(std::string& out, std::string_view text, bool property) {
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
        break;
    }
  }
}

// "expected 1\r\ngot 2" gives "expected 1". A message that starts with a line break gives an empty
// line and so the fallback text, even if more text follows.
std::string_view first_line(std::string_view message) {
  const std::string_view line = message.substr(0, message.find_first_of("\r\n"));
  return line.empty() ? NO_FAILURE_MESSAGE : line;
}

// The message is a view into the result or of a constant, so this must not outlive the
// CompletedTest it was made from.
struct Annotated {
  ReportPosition position;
  std::string_view message;
};

Annotated what_to_annotate(const CaseResult& result) {
  const TestDescriptor& test = result.descriptor;
  const ReportPosition own{test.source_path, test.start_line, test.start_col};
  switch (result.outcome) {
    case TestOutcome::Failed:
      if (!result.failed_checks.empty()) {
        const FailedCheck& first = result.failed_checks.front();
        return {first.position, first.message};
      }
      if (result.failure.has_value()) {
        return {result.failure->position, result.failure->message};
      }
      return {own, NO_FAILURE_MESSAGE};
    case TestOutcome::FailedWithMessage:
      return {own, result.message};
    case TestOutcome::TimeLimitExceeded:
      return {own, TIME_LIMIT_MESSAGE};
    case TestOutcome::Ok:
    case TestOutcome::Ignored:
    case TestOutcome::Skipped:
      break;
  }
  return {own, {}};
}

}  // namespace

std::string escaped_annotation_message(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string escaped_annotation_property(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, true);
  return out;
}

std::string failure_annotation(const CaseResult& result) {
  if (!is_failure(result.outcome)) {
    return {};
  }
  const Annotated what = what_to_annotate(result);
  const std::string_view message = first_line(what.message);
  std::string line = "::error ";
  line.reserve(line.size() + what.position.file.size() + result.descriptor.name.size() +
               message.size() + 48);
  const auto property = [&](std::string_view key, std::string_view value) {
    line += key;
    line += '=';
    append_escaped(line, value, true);
    line += ',';
  };
  if (!what.position.file.empty()) {
    property("file", what.position.file);
  }
  if (what.position.line != 0) {
    property("line", std::to_string(what.position.line));
  }
  if (what.position.column != 0) {
    property("col", std::to_string(what.position.column));
  }
  property("title", result.descriptor.name);
  line.back() = ':';
  line += ':';
  append_escaped(line, message, false);
  line += '\n';
  return line;
}

}  // namespace testrun
