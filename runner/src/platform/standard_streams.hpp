// Standard output and standard error moved onto a pipe for the length of a run, so that what
// anything in the process (C's stdio, raw writes, child processes that inherit them) writes
// there can be read back, while the runner keeps private duplicates of the originals for its
// own reports and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/native_file.hpp"

namespace testrun::platform {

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
  // A private duplicate of the write end, to put back on descriptors 1 and 2 when something
  // else has taken their place.
  int write_descriptor = -1;
  // What tells the pipe from any other file on descriptors 1 and 2: its device and inode
  // (POSIX); on Windows, where only a recent system compares two handles' objects, the handles
  // last installed there, compared by value where it does not.
  std::uint64_t pipe_device = 0;
  std::uint64_t pipe_inode = 0;
  NativeFile installed_output = -1;
  NativeFile installed_error = -1;
};

// Moves descriptors 1 and 2 (and on Windows the standard handles) onto a new pipe. Nothing when
// standard output or standard error is not open: there is then nothing to move. Throws
// std::system_error when the system refuses.
std::optional<StandardStreamsPipe> redirect_standard_streams();

// Puts the original descriptors (and handles) back and closes everything the pipe opened, the
// private duplicates included. What C's stdio still buffers then goes to the originals: with no
// reader left, a flush into the pipe could wait for ever.
void restore_standard_streams(StandardStreamsPipe& pipe) noexcept;

// What one look at the pipe and at descriptors 1 and 2 found.
struct PipeLook {
  bool bytes_waiting = false;
  // Descriptor 1 or 2 (or a standard handle) may no longer hold the pipe. POSIX tells, in the
  // same system call as the look at the pipe, whatever does not poll as the capture's write end
  // does (writable and nothing else): a closed descriptor, a file or device that is always
  // ready, the read end of another pipe, a write end whose reader is gone. What polls alike (a
  // write end of another pipe, a socket, a terminal) is told where the runner's own calls see
  // every close and replacement of descriptor 1 or 2 (note_standard_descriptor_changed in
  // case_notes.hpp), and by comparing the files at every look elsewhere. A full pipe also reads as
  // taken: the files are then compared. Windows compares the objects.
  bool streams_taken = false;
};
PipeLook look_at_pipe(const StandardStreamsPipe& pipe);

// Puts the pipe back on descriptors 1 and 2 (and the standard handles) where something else has
// taken its place: the descriptor closed, another file duplicated over it or opened on its
// number, C's stream reopened on a file.
void reclaim_standard_streams(StandardStreamsPipe& pipe) noexcept;

// Reads what the pipe holds now, without waiting: the number of bytes read (fewer than size
// when that emptied the pipe), 0 when it is empty, -1 when it cannot be read.
std::ptrdiff_t read_pipe_now(const StandardStreamsPipe& pipe, char* buffer, std::size_t size);

// Waits until the pipe may hold bytes or wake_pipe_reader is called; with pipe_lost, only for
// the latter.
void wait_for_pipe(const StandardStreamsPipe& pipe, bool pipe_lost);
void wake_pipe_reader(const StandardStreamsPipe& pipe) noexcept;

}  // namespace testrun::platform
