// The context of TESTRUN_INFO and TESTRUN_CAPTURE as a failure message shows it.
#pragma once

#include <string>

namespace testrun {

// "\ncontext:" followed by a line "\n  {line}" per line of each scope in force on the calling
// thread, outermost first; empty when none is. A scope whose parts throw as they are written
// shows a line that says so. While the context is written (a part whose debug form fails a
// check of its own), the context is empty.
std::string context_text();

}  // namespace testrun
