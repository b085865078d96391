// A test program's session, from its arguments to how the process ends: the one place that
// puts the steps in order. The options are read from the arguments and the settings at once
// (help, or a refusal, ends the session there); the selected cases are listed or run; the
// outcome becomes the exit status. Any failure of the runner itself ends the session with an error
// line or a failure report of the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/selection.hpp"

namespace testrun {

// Where the cases and the arguments of a session come from; read once standard output is
// ready.
struct SessionSources {
  std::function<CaseList()> registry;
  std::function<std::vector<std::string>()> arguments;
};

// Runs the session on the calling thread, which becomes the main thread of failure reports.
// Returns when every selected case passed or nothing was to run (help, a listing); otherwise
// ends the process with FAILURE_EXIT_STATUS, without running exit handlers or static
// destructors.
void run_session(const SessionSources& sources);

}  // namespace testrun
