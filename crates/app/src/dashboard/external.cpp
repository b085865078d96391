/*
 * Computes a name's initial by decoding its first code point and uppercasing it, which can give
 * several code points, so they are appended in a loop.
 */
#include "dashboard/external.hpp"

#include "dashboard/unicode.hpp"

namespace dashboard {

std::string name_initial(std::string_view customer_name) {
  if (customer_name.empty()) {
    return std::string(UNKNOWN_INITIAL);
  }
  const unicode::UppercaseForm upper =
      unicode::full_uppercase(unicode::decode_at(customer_name, 0).code_point);
  std::string initial;
  for (std::size_t i = 0; i < upper.length; ++i) {
    unicode::append_utf8(initial, upper.chars[i]);
  }
  return initial;
}

}  // namespace dashboard
