#include "cli/process_setting.hpp"

#include <optional>
#include <string>

#include "text/escaped_text.hpp"

namespace testrun {

std::variant<bool, OptionsError> read_one_process_setting(const EnvironmentLookup& environment) {
  const std::optional<std::string> value = environment(ONE_PROCESS_SETTING);
  if (!value.has_value() || *value == "0") {
    return false;
  }
  if (*value == "1") {
    return true;
  }
  return OptionsError{std::string(ONE_PROCESS_SETTING) + " is `" + escaped_text(*value) +
                          "`, should be `0` or `1`.",
                      OptionsError::Kind::bad_setting};
}

}  // namespace testrun
