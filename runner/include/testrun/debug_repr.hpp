// A value's debug form (see debug_form.hpp) as a string, for code that builds its own messages.
#pragma once

#include <string>
#include <string_view>

#include "testrun/debug_form.hpp"

namespace testrun {

namespace detail {
std::string render_debug(DebugValue value);
}  // namespace detail

// Writes text in double quotes with quote, backslash and control characters escaped.
std::string quoted(std::string_view text);

template <typename T>
std::string debug_repr(const T& value) {
  return detail::render_debug(detail::debug_value(value));
}

}  // namespace testrun
