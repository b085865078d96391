// What the runner's children are handed: the setting's value that makes a process one (its
// parts, and the hand-set values refused), and the runner's settings for its children taken out
// of the process's environment and out of the one its children get. ctest starts this program
// with CHILD_SETTING_TESTS_PROBE=at-start.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/child_environment.hpp"
#include "platform/child_setting.hpp"
#include "platform/platform.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::platform::child_setting_parts;
using testrun::platform::ChildSettingParts;

// The parts as one text, for comparing rows.
std::optional<std::string> parts_text(std::string_view value) {
  const std::optional<ChildSettingParts> parts = child_setting_parts(value);
  if (!parts.has_value()) {
    return std::nullopt;
  }
  return std::to_string(parts->read_end) + "|" + std::to_string(parts->write_end) + "|" +
         std::to_string(parts->parent) + "|" + std::string(parts->detail);
}

bool in_starting_environment(const std::string& entry) {
  const auto& environment = testrun::platform::starting_state().environment;
  return std::any_of(environment.begin(), environment.end(),
                     [&entry](const testrun::platform::NativeText& held) {
                       return std::string(held.begin(), held.end()) == entry;
                     });
}

}  // namespace

TESTRUN_CASE(child_setting_values_read_back) {
  const struct {
    std::string label;
    std::string value;
    std::optional<std::string> expected;
  } cases[] = {
      {"no detail", "3,4,1200", "3|4|1200|"},
      {"detail with commas", "7,8,99,0,a,b", "7|8|99|0,a,b"},
      {"empty detail", "7,8,99,", "7|8|99|"},
      {"two numbers only", "3,4", std::nullopt},
      {"the same end twice", "3,3,1200", std::nullopt},
      {"negative end", "-1,4,1200", std::nullopt},
      {"word for a number", "3,x,1200", std::nullopt},
      {"no parent", "3,4,,name", std::nullopt},
      {"trailing text in a number", "3,4z,1200", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : cases) {
    check_row(row.label, parts_text(row.value), row.expected);
  }
  const std::string written = testrun::platform::child_setting_value(5, 6, 4321, "2,a_case");
  TESTRUN_ASSERT_EQ(parts_text(written), std::optional<std::string>("5|6|4321|2,a_case"));
}

TESTRUN_CASE(a_taken_setting_leaves_both_environments) {
  const std::string name = "CHILD_SETTING_TESTS_PROBE";
  TESTRUN_ASSERT_AS(in_starting_environment(name + "=at-start"),
                    "the starting environment holds the setting ctest gave");
  TESTRUN_ASSERT_EQ(testrun::platform::take_environment_variable(name),
                    std::optional<std::string>("at-start"));
  TESTRUN_ASSERT_EQ(testrun::platform::environment_variable(name), std::optional<std::string>());
  TESTRUN_ASSERT_AS(!in_starting_environment(name + "=at-start"),
                    "the starting environment no longer holds it");
  TESTRUN_ASSERT_EQ(testrun::platform::take_environment_variable(name),
                    std::optional<std::string>());
}
