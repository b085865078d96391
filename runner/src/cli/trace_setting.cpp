/*
 * Hands the looked-up environment text on as an optional path, refusing it only when empty.
 */
#include "cli/trace_setting.hpp"

namespace testrun {

std::variant<std::optional<std::string>, OptionsError> read_trace_setting(
    const EnvironmentLookup& environment) {
  std::optional<std::string> path = environment(TRACE_FILE_SETTING);
  if (path.has_value() && path->empty()) {
    return OptionsError{std::string(TRACE_FILE_SETTING) + " is ``, should be the path of a file.",
                        OptionsError::Kind::bad_setting};
  }
  // Unset travels as an empty optional in the first alternative, not as an error; the path is not
  // opened here.
  return path;
}

}  // namespace testrun
