/*
 * Turns the looked-up environment text into a bool, or into an error that quotes it.
 */
#include "cli/status_setting.hpp"

#include <optional>
#include <string>

#include "text/escaped_text.hpp"

namespace testrun {

std::variant<bool, OptionsError> read_status_setting(const EnvironmentLookup& environment) {
  const std::optional<std::string> value = environment(STATUS_SETTING);
  if (!value.has_value() || *value == "1") {
    return true;
  }
  if (*value == "0") {
    return false;
  }
  // Texts are compared, not numbers: `true` and `01` both end here.
  return OptionsError{
      std::string(STATUS_SETTING) + " is `" + escaped_text(*value) + "`, should be `0` or `1`.",
      OptionsError::Kind::bad_setting};
}

}  // namespace testrun
