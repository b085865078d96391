/*
 * Reads two settings in turn through the lookup into a result that starts at its defaults: an
 * unset one keeps its default, and the first bad value returns at once, leaving later ones unread.
 */
#include "cli/run_end_settings.hpp"

#include <string>

#include "base/exit_status.hpp"
#include "text/escaped_text.hpp"

namespace testrun {

namespace {

constexpr int LARGEST_SKIP_STATUS = 255;

}  // namespace

std::variant<RunEndSettings, OptionsError> read_run_end_settings(
    const EnvironmentLookup& environment) {
  RunEndSettings settings;
  if (const std::optional<std::string> value = environment(EMPTY_SELECTION_SETTING)) {
    if (*value != "fail" && *value != "pass") {
      return OptionsError{std::string(EMPTY_SELECTION_SETTING) + " is `" + escaped_text(*value) +
                              "`, should be `fail` or `pass`.",
                          OptionsError::Kind::bad_setting};
    }
    settings.empty_selection_fails = *value == "fail";
  }
  if (const std::optional<std::string> value = environment(SKIP_STATUS_SETTING)) {
    const DecimalNumber status = parse_unsigned_decimal(*value, LARGEST_SKIP_STATUS);
    // The error is tested first, since the value counts only after a clean parse; 0 lies within
    // the parse's upper bound, so it needs its own test.
    if (!status.error.empty() || status.value == 0 || status.value == FAILURE_EXIT_STATUS) {
      return OptionsError{std::string(SKIP_STATUS_SETTING) + " is `" + escaped_text(*value) +
                              "`, should be an exit status from 1 to 255 other than " +
                              std::to_string(FAILURE_EXIT_STATUS) + ".",
                          OptionsError::Kind::bad_setting};
    }
    // Here the value is from 1 to 255, so the cast loses nothing.
    settings.skip_status = static_cast<int>(status.value);
  }
  return settings;
}

}  // namespace testrun
