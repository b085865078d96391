// The settings of what a run lets its user see besides the reports: the trace file and the
// status line.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/status_setting.hpp"
#include "cli/trace_setting.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

// Feeds small tables of environment values to the trace and status readers and compares each
// outcome as text. A row's map becomes a lookup through lookup_in, the reader returns a value or
// an OptionsError, refusal_or turns either into one string, and check_row compares it with the
// expected one. The lookup captures its own copy of the map, so it does not depend on how long the
// row lives.
testrun::EnvironmentLookup lookup_in(const std::map<std::string, std::string>& settings) {
  return [settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// Puts acceptance and refusal into one string, so that a row needs a single expected column. The
// describer is a plain function pointer: a lambda passed here must capture nothing, and callers
// name Value themselves because it cannot be deduced from a lambda.
template <typename Value>
std::string refusal_or(const std::variant<Value, testrun::OptionsError>& read,
                       std::string (*describe)(const Value&)) {
  if (const auto* error = std::get_if<testrun::OptionsError>(&read)) {
    return std::string(error->kind == testrun::OptionsError::Kind::bad_setting ? "bad setting"
                                                                               : "refusal") +
           ": " + error->message;
  }
  return describe(std::get<Value>(read));
}

struct Row {
  std::string label;
  // A name left out is unset, while a name mapped to an empty string is set but empty; the readers
  // answer the two differently.
  std::map<std::string, std::string> environment;
  std::string expected;
};

}  // namespace

TESTRUN_CASE(trace_file_is_any_path_but_the_empty_one) {
  const std::vector<Row> rows{
      {"unset", {}, "none"},
      {"a relative path", {{"TESTRUN_TRACE_FILE", "trace.json"}}, "trace.json"},
      {"a path with spaces", {{"TESTRUN_TRACE_FILE", "/tmp/a b.json"}}, "/tmp/a b.json"},
      {"empty",
       {{"TESTRUN_TRACE_FILE", ""}},
       "bad setting: TESTRUN_TRACE_FILE is ``, should be the path of a file."},
  };
  for (const Row& row : rows) {
    check_row(row.label,
              refusal_or<std::optional<std::string>>(
                  testrun::read_trace_setting(lookup_in(row.environment)),
                  [](const std::optional<std::string>& path) { return path.value_or("none"); }),
              row.expected);
  }
}

TESTRUN_CASE(status_line_is_on_unless_turned_off) {
  // The value must match as a whole: the last row begins with a valid 1 and is still refused.
  const std::vector<Row> rows{
      {"unset", {}, "on"},
      {"on", {{"TESTRUN_STATUS", "1"}}, "on"},
      {"off", {{"TESTRUN_STATUS", "0"}}, "off"},
      {"empty",
       {{"TESTRUN_STATUS", ""}},
       "bad setting: TESTRUN_STATUS is ``, should be `0` or `1`."},
      {"a word",
       {{"TESTRUN_STATUS", "off"}},
       "bad setting: TESTRUN_STATUS is `off`, should be `0` or `1`."},
      {"a line break shows escaped",
       {{"TESTRUN_STATUS", "1\nerror: forged"}},
       "bad setting: TESTRUN_STATUS is `1\\nerror: forged`, should be `0` or `1`."},
  };
  for (const Row& row : rows) {
    check_row(row.label,
              refusal_or<bool>(testrun::read_status_setting(lookup_in(row.environment)),
                               [](const bool& on) { return std::string(on ? "on" : "off"); }),
              row.expected);
  }
}
