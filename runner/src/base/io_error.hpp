// A failed write, creation or flush of a file or stream: the platform reports it, the reports
// and the session end the listing or run with it.
#pragma once

#include <string>

namespace testrun {

// description is the platform's account of the error.
struct IoError {
  std::string description;
};

}  // namespace testrun
