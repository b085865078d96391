// The statuses the runner ends a process with.
#pragma once

namespace testrun {

// Every selected case passed (or help or a listing was asked for).
inline constexpr int SUCCESS_EXIT_STATUS = 0;
// A case failed, the command line was refused, the runner itself failed, or a case crashed or
// ended the process.
inline constexpr int FAILURE_EXIT_STATUS = 101;

}  // namespace testrun
