// How the runner ends a session's process itself: with a status, or with an error line and
// FAILURE_EXIT_STATUS. The session and the runs it starts in a child process alike end here.
#pragma once

#include <string>

namespace testrun {

// Ends the process at once with the status, once the fresh temporary folder is removed and
// the standard streams are flushed; without joining cases still running (abandoned under
// --fail-fast) and without running exit handlers or static destructors, which is what lets the
// process stop now.
[[noreturn]] void end_with_status(int status);

// Ends the process at once with FAILURE_EXIT_STATUS after writing line to standard error.
[[noreturn]] void end_session_with_error(const std::string& line);

}  // namespace testrun
