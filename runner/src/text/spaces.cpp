/*
 * Narrows the view from both ends without copying; a text of only spaces becomes empty.
 */
#include "text/spaces.hpp"

namespace testrun {

std::string_view without_spaces_around(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace testrun
