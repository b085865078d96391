// The JUnit document of a run in a file of its own, whatever the console shows. The path's links
// are followed first. A regular file (or none yet) gets the document under a temporary name
// beside it, renamed into place once complete, so the file holds either nothing or a whole
// document; anything else (a device, a FIFO) is written directly.
#pragma once

#include <memory>
#include <string>

#include "reports/reporter.hpp"

namespace testrun {

// Creates the temporary file (or opens the target written directly) at once and throws IoError
// when it cannot; run_finish renames it into place and throws IoError when that fails. A
// reporter destroyed before the run finishes removes its temporary file. A listing writes
// nothing.
std::unique_ptr<Reporter> make_junit_file_reporter(const std::string& path);

}  // namespace testrun
