// The setting that turns the annotations of failures on or off, and the CI's own variable
// beneath it.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/annotation_setting.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

// Feeds made-up environments to read_annotation_setting and compares each outcome with an expected
// text. A row's map becomes a lookup here, reading flattens the returned variant to one text, and
// check_row compares the two. The lookup keeps its own copy of the map, so it does not depend on
// the caller's. It gives nullopt for an absent name and an empty string for a name set to nothing,
// and the rows rely on that difference.
testrun::EnvironmentLookup lookup_in(const std::map<std::string, std::string>& settings) {
  return [settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// "on", "off", or the refusal as "bad setting: {message}".
std::string reading(const std::map<std::string, std::string>& environment) {
  const auto read = testrun::read_annotation_setting(lookup_in(environment));
  if (const auto* error = std::get_if<testrun::OptionsError>(&read)) {
    // The kind goes into the text, so a row also checks it: an error of another kind would read
    // "refusal: ..." and not match.
    return std::string(error->kind == testrun::OptionsError::Kind::bad_setting ? "bad setting"
                                                                               : "refusal") +
           ": " + error->message;
  }
  return std::get<bool>(read) ? "on" : "off";
}

}  // namespace

TESTRUN_CASE(annotations_follow_the_setting_then_the_ci_variable) {
  struct Row {
    std::string label;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // TESTRUN_ANNOTATIONS decides first: "0" beside GITHUB_ACTIONS=true gives "off", and a bad value
  // is refused there instead of falling back to the CI variable. Empty is refused for the setting
  // but merely "off" for the CI variable.
  const std::vector<Row> rows{
      {"nothing set", {}, "off"},
      {"on GitHub Actions", {{"GITHUB_ACTIONS", "true"}}, "on"},
      {"only `true` counts: TRUE", {{"GITHUB_ACTIONS", "TRUE"}}, "off"},
      {"only `true` counts: 1", {{"GITHUB_ACTIONS", "1"}}, "off"},
      {"only `true` counts: empty", {{"GITHUB_ACTIONS", ""}}, "off"},
      {"asked for without the CI", {{"TESTRUN_ANNOTATIONS", "github"}}, "on"},
      {"turned off on the CI", {{"TESTRUN_ANNOTATIONS", "0"}, {"GITHUB_ACTIONS", "true"}}, "off"},
      {"asked for beside another value of the CI variable",
       {{"TESTRUN_ANNOTATIONS", "github"}, {"GITHUB_ACTIONS", "false"}},
       "on"},
      {"a value in other letters",
       {{"TESTRUN_ANNOTATIONS", "GitHub"}},
       "bad setting: TESTRUN_ANNOTATIONS is `GitHub`, should be `github` or `0`."},
      {"refused on the CI too",
       {{"TESTRUN_ANNOTATIONS", "1"}, {"GITHUB_ACTIONS", "true"}},
       "bad setting: TESTRUN_ANNOTATIONS is `1`, should be `github` or `0`."},
      {"empty",
       {{"TESTRUN_ANNOTATIONS", ""}},
       "bad setting: TESTRUN_ANNOTATIONS is ``, should be `github` or `0`."},
      {"a line break shows escaped",
       {{"TESTRUN_ANNOTATIONS", "github\nerror: forged"}},
       "bad setting: TESTRUN_ANNOTATIONS is `github\\nerror: forged`, should be `github` or "
       "`0`."},
  };
  for (const Row& row : rows) {
    check_row(row.label, reading(row.environment), row.expected);
  }
}
