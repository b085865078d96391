// A folder where test code may keep files of its own while the program runs.
#pragma once

#include <filesystem>

namespace testrun {

// TEST_TMPDIR when the environment names one (an engine that runs the program, such as a build
// system's test runner, gives each test process a private folder there); otherwise a fresh
// folder under the system's temporary folder, made on the first call, open to this user only,
// and removed with everything in it when the program ends by its own means, also after a
// failed run. Every call returns the same folder; safe to call from any thread. Throws
// std::filesystem::filesystem_error when no folder can be made.
std::filesystem::path temp_dir();

}  // namespace testrun
