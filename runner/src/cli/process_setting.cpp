/*
 * Compares the looked-up environment text with three fixed words and returns the matching
 * Isolation, or an error that quotes the text.
 */
#include "cli/process_setting.hpp"

#include <optional>
#include <string>

#include "text/escaped_text.hpp"

namespace testrun {

std::variant<Isolation, OptionsError> read_isolation_setting(const EnvironmentLookup& environment) {
  const std::optional<std::string> value = environment(ISOLATION_SETTING);
  if (!value.has_value() || *value == "after-crash") {
    return Isolation::after_crash;
  }
  if (*value == "none") {
    return Isolation::none;
  }
  if (*value == "always") {
    return Isolation::always;
  }
  // Matching is exact, so `None` and the empty value are refused here instead of falling back to
  // after_crash.
  return OptionsError{std::string(ISOLATION_SETTING) + " is `" + escaped_text(*value) +
                          "`, should be `none`, `after-crash` or `always`.",
                      OptionsError::Kind::bad_setting};
}

}  // namespace testrun
