// How a case's body ended, read from the value it threw, and what std::terminate was called
// after.
#pragma once

#include <string>

#include "model/body_outcome.hpp"
#include "reports/failure_report.hpp"
#include "testrun/table.hpp"

namespace testrun {

// How the body ended, by the value being thrown: a failed check, a skip, a std::exception or any
// other value. Call it inside a handler.
BodyOutcome outcome_of_thrown_value(const TestDescriptor& test);

// What std::terminate was called after, for the crash it is: the value being thrown, if any
// (a failed check with its position and message, a skip, an exception), as in
// "std::terminate called after a failed check at tests/cart.cpp:12:5: assertion failed: ok".
// Call it in the terminate handler.
std::string terminate_description();

}  // namespace testrun
