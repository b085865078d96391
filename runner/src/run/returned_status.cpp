// A case body that returns an int, as main does: its status as the case's result.
#include <string>

#include "testrun/table.hpp"

namespace testrun {

TestResult status_to_result(int exit_status) {
  if (exit_status == 0) {
    return TestResult{};
  }
  return TestResult{"the test returned a termination value with a non-zero status code (" +
                    std::to_string(exit_status) + ") which indicates a failure"};
}

}  // namespace testrun
