// Standard output and standard error moved onto a pipe for the length of a run, so that what
// anything in the process (C's stdio, raw writes, child processes that inherit them) writes
// there can be read back, while the runner keeps private duplicates of the originals for its
// own reports and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace testrun::platform {

// A file descriptor on POSIX, a HANDLE on Windows.
using NativeFile = std::intptr_t;

// The process's own standard output and standard error as they are now.
NativeFile current_standard_output();
NativeFile current_standard_error();

struct StandardStreamsPipe {
  NativeFile read_end = -1;  // what descriptors 1 and 2 now write into; reads never wait
  NativeFile output = -1;    // the original standard output, privately duplicated
  NativeFile error = -1;     // the original standard error, privately duplicated
  NativeFile wake_read = -1;
  NativeFile wake_write = -1;
  int saved_output = -1;  // the C runtime's descriptors of the originals, to put them back
  int saved_error = -1;
};

// Moves descriptors 1 and 2 (and on Windows the standard handles) onto a new pipe. Nothing when
// standard output or standard error is not open: there is then nothing to move. Throws
// std::system_error when the system refuses.
std::optional<StandardStreamsPipe> redirect_standard_streams();

// Puts the original descriptors (and handles) back and closes everything the pipe opened, the
// private duplicates included. What C's stdio still buffers then goes to the originals: with no
// reader left, a flush into the pipe could wait for ever.
void restore_standard_streams(StandardStreamsPipe& pipe) noexcept;

// Reads what the pipe holds now, without waiting: the number of bytes read, 0 when it is empty,
// -1 when it is empty and every writer has closed it.
std::ptrdiff_t read_pipe_now(const StandardStreamsPipe& pipe, char* buffer, std::size_t size);

// Waits until the pipe may hold bytes or wake_pipe_reader is called; with writers_gone, only for
// the latter.
void wait_for_pipe(const StandardStreamsPipe& pipe, bool writers_gone);
void wake_pipe_reader(const StandardStreamsPipe& pipe) noexcept;

}  // namespace testrun::platform
