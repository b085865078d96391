/*
 * Throws std::domain_error for a setting outside its range, naming the setting, the range it must
 * keep to and the value given.
 */
#include "testrun/approx.hpp"

#include <stdexcept>
#include <string>

#include "testrun/debug_repr.hpp"

namespace testrun::detail {

void refuse_approx_setting(const char* setting, double value) {
  const std::string range = std::string(setting) == "epsilon" ? "from 0 to 1" : "0 or more";
  throw std::domain_error("approx: " + std::string(setting) + " must be " + range + ", not " +
                          debug_repr(value));
}

}  // namespace testrun::detail
