// The text a debug form is written into, which testrun/debug_form.hpp only names.
#pragma once

#include <string>

namespace testrun::detail {

class DebugOut {
 public:
  std::string text;
};

}  // namespace testrun::detail
