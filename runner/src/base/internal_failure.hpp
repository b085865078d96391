// An internal failure of the runner: reported on standard error in the form of a failure
// report of the main thread, after which the process ends with status 101.
#pragma once

#include <string>

#include "testrun/source_position.hpp"

namespace testrun {

struct InternalFailure {
  std::string message;
  SourcePosition position = SourcePosition::current();
};

}  // namespace testrun
