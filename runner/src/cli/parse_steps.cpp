/*
 * Shared wording for refused settings: quoted_setting opens the message with the escaped value,
 * and bad_setting attaches its kind and position.
 */
#include "cli/parse_steps.hpp"

#include <utility>

#include "text/escaped_text.hpp"

namespace testrun {

OptionsError bad_setting(std::string message, SourcePosition position) {
  return {std::move(message), OptionsError::Kind::bad_setting, position};
}

std::string quoted_setting(std::string_view name, std::string_view value) {
  return std::string(name) + " is `" + escaped_text(value) + "`";
}

}  // namespace testrun
