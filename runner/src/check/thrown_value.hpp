// The value being handled, named for a message.
#pragma once

#include <string>

namespace testrun {

// "`type`", followed by " with what() \"text\"" for a std::exception. Call it inside a handler.
std::string describe_current_exception();

}  // namespace testrun
