// The runner's thin platform seam: everything that differs between POSIX and Windows.
// Each concern lives in its own .cpp file of this folder, with the #ifdef _WIN32 branches kept
// there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standard_streams.hpp"

namespace testrun::platform {

// process.cpp

// The process arguments, the program path first; UTF-8 on Windows (read as UTF-16), the bytes
// as received elsewhere. Throws InternalFailure when the platform cannot give them.
std::vector<std::string> process_arguments();

// The arguments main received. On Windows, when their count is that of the process's own
// command line, that wide command line is read instead (argv is in the ANSI code page, which
// can lose characters); otherwise, and elsewhere, they are taken as they are.
std::vector<std::string> main_arguments(int argc, const char* const* argv);

// One environment setting; absent when unset or when its value is not valid Unicode.
std::optional<std::string> environment_variable(std::string_view name);

// Processors available to the process (its affinity mask where the platform has one), else
// the hardware concurrency, else 1.
std::size_t available_processors();

// How many forks lie between the process that first asked and the calling one: the same in
// that process, one more in a copy it forks, and so on. A copy forked before the first call is
// not told apart. Always 0 on Windows, which has no fork. Cheap enough to ask once per case.
std::uint64_t fork_generation() noexcept;

// When the process began, as near as the runner knows: before the program's static
// initialisers ran.
std::chrono::steady_clock::time_point process_start_time();

// console.cpp

// True when standard output is a terminal (on Windows a console, not NUL or a file).
bool standard_output_is_terminal();

// Prepares the terminal for colour escape sequences (virtual-terminal processing on a Windows
// console); returns false when it cannot.
bool enable_terminal_colors();

// True when the file is a terminal that takes the sequences that return to the start of a line
// and erase it (on Windows a console, readied for virtual-terminal sequences as for colour).
bool prepare_terminal_for_sequences(NativeFile file);

// The width of the terminal the file writes to; none when it is not one or will not say.
std::optional<std::size_t> terminal_columns(NativeFile file);

// threads.cpp

// Names the calling thread for debuggers and the system's tools, shortened where the platform
// limits the length.
void set_current_thread_name(std::string_view name);

}  // namespace testrun::platform
