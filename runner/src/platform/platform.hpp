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

// Whether a worker takes each case's name as the case starts: on Windows and on POSIX systems
// other than Linux. On Linux, where naming a thread costs a system call that takes a good part
// of a short case's time, the runner's own thread names a worker once its case has run a while
// (rename_thread), which is when a debugger attached later, `top` or a profiler sees it.
bool name_threads_as_cases_start();

// The system's number of the calling thread (Linux; 0 elsewhere).
int current_system_thread_id() noexcept;

// The file through which another thread of the process renames a thread.
struct ThreadNameFile {
  int descriptor = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Opens the name file of the process's thread with that number (Linux:
// /proc/self/task/{id}/comm) on a descriptor above the three standard ones, closed on exec;
// none where the platform has none or the system refuses, or when the number is past the few
// a run may spend on names (256, or a quarter of the process's limit on descriptors). A case
// that closed a standard descriptor leaves its number free, and the open takes the lowest free
// number: the file may stand there for a moment before it moves up, so the caller holds back
// whatever puts the standard descriptors back. Not guarded as the runner's other descriptors
// are (a worker each would fill their table): each use first checks that the number still
// holds the file.
std::optional<ThreadNameFile> open_thread_name_file(int system_thread_id);

// The name of the file's thread (empty when it cannot be read).
std::string thread_name(const ThreadNameFile& file);

// Gives the thread of the file the name, as set_current_thread_name names the calling one, when
// the thread still has the name it had before (from: a case that named its own thread keeps
// that name); returns whether it did. Nothing when the descriptor no longer holds that file (a
// case closed it where the runner's descriptors are not guarded, and the number went to
// another file).
bool rename_thread(const ThreadNameFile& file, std::string_view from, std::string_view to);

void close_thread_name_file(ThreadNameFile& file) noexcept;

}  // namespace testrun::platform
