/*
 * Decides from two environment variables whether failures are annotated; the program's own setting
 * is read first, and once set it settles the matter, even as an error.
 */
#include "cli/annotation_setting.hpp"

#include <optional>
#include <string>

#include "text/escaped_text.hpp"

namespace testrun {

std::variant<bool, OptionsError> read_annotation_setting(const EnvironmentLookup& environment) {
  if (const std::optional<std::string> value = environment(ANNOTATIONS_SETTING)) {
    if (*value == "github") {
      return true;
    }
    if (*value == "0") {
      return false;
    }
    return OptionsError{std::string(ANNOTATIONS_SETTING) + " is `" + escaped_text(*value) +
                            "`, should be `github` or `0`.",
                        OptionsError::Kind::bad_setting};
  }
  // An unset variable compares unequal to the text, so it gives false.
  return environment(GITHUB_ACTIONS_SETTING) == std::optional<std::string>("true");
}

}  // namespace testrun
