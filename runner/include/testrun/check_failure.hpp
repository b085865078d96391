// What a failing check throws. Test code rarely needs it: include it to expect a failed check
// with TESTRUN_ASSERT_THROWS(expression, testrun::CheckFailure), or to end a case with a message
// built at run time.
#pragma once

#include <string>

#include "testrun/check.hpp"

namespace testrun {

// Thrown by a failing check to end the running case. It deliberately does not derive from
// std::exception, so that test code catching std::exception cannot swallow a failed check.
struct CheckFailure {
  std::string message;
  SourcePosition position;
};

// Ends the running case as failed with this message.
[[noreturn]] void fail_check(std::string message, const SourcePosition& position);

}  // namespace testrun
