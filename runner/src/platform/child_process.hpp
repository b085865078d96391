// The program started again as a child process of its own, with a pipe to it and one back: a
// run goes on in such a child after a case has crashed, ended or hung the program's own process,
// whose reports are still to be completed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/standard_streams.hpp"

namespace testrun::platform {

struct ChildProcess {
  std::intptr_t process = -1;  // the process number (POSIX) or the process HANDLE (Windows)
  NativeFile to_child = -1;    // the write end of what the child reads
  NativeFile from_child = -1;  // the read end of what the child writes
};

// Starts this program again, with the arguments it was started with, in the environment and
// working folder it started with (child_environment.hpp; where that folder is gone, in this
// process's own), plus the setting `setting` holding the two pipe ends the child has, this
// process's number and what the caller adds (child_setting.hpp); its standard output and error
// are output and error, its standard input this process's own. The child ends when the thread
// that started it ends (Linux: the process as a whole ending, a kill included, ends that
// thread too) or, on Windows, when this process ends; so call it on a thread that waits for the
// child. Safe to call while other threads of this process are stopped anywhere or busy (nothing
// is forked). Throws std::system_error when the system refuses.
ChildProcess start_program_again(std::string_view setting, std::string_view detail,
                                 NativeFile output, NativeFile error);

// The pipe ends a setting written by start_program_again names, and its detail, in the child:
// ties the child to the thread that started it (above). None when the text does not start with
// three numbers, either end is not an open pipe of this process, or the parent it names is not
// (or no longer) this process's parent.
struct ChildPipeEnds {
  NativeFile from_parent = -1;
  NativeFile to_parent = -1;
  std::string detail;
};
std::optional<ChildPipeEnds> pipe_ends_from_setting(std::string_view text);

// A new pipe whose ends this process keeps to itself (a child gets one only as its standard
// output or error). Throws std::system_error when the system refuses.
struct PipeEnds {
  NativeFile read_end = -1;
  NativeFile write_end = -1;
};
PipeEnds open_pipe();

// Reads everything until the writers are gone.
std::string read_to_end(NativeFile file);

// Reads what has arrived, waiting at most wait_ms for the first byte: the number of bytes read,
// 0 at the end (the writer closed its end or ended), -1 when nothing came within the wait.
std::ptrdiff_t read_within(NativeFile file, char* buffer, std::size_t size, unsigned wait_ms);

// How a child ended: by its own status, or by a signal (POSIX) or an exception code (Windows).
struct ChildEnd {
  bool crashed = false;
  std::uint32_t code = 0;  // the status, the signal or the exception code
  int status = 0;          // the exit status, when it did not crash
};

// Waits for the child to end and closes what start_program_again opened for it.
ChildEnd wait_for_child(ChildProcess& child) noexcept;

// How the child ended, when it has, closing what start_program_again opened for it as
// wait_for_child does; none, and nothing closed, while it runs.
std::optional<ChildEnd> child_end_if_over(ChildProcess& child) noexcept;

// Ends the child at once.
void stop_child(const ChildProcess& child) noexcept;

// "exit status 3", "segmentation fault (SIGSEGV)", "killed (SIGKILL)": how the child ended.
std::string child_end_text(const ChildEnd& end);

}  // namespace testrun::platform
