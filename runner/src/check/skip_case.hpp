// What testrun::skip throws to end the running case as ignored. Like a failed check, it is not
// a std::exception, so test code that catches those does not stop it.
#pragma once

#include <string>

namespace testrun::detail {

struct SkipCase {
  std::string reason;
};

}  // namespace testrun::detail
