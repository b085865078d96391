// File-system calls of the runner itself (the report streams are in output/output_stream.cpp): the
// marker files an engine asks for, where a report file goes, and the step that puts a finished
// report file in place.
#pragma once

#include <cstdint>
#include <string>

#include "base/io_error.hpp"

namespace testrun::platform {

// The platform's account of the last failed call, worded alike for every I/O error line.
#ifdef _WIN32
IoError last_error();
// UTF-8 to the wide characters of the Windows file calls.
std::wstring widen(const std::string& text);
#else
IoError errno_error(int code);
// Opens the path for writing with O_WRONLY | O_NONBLOCK | O_CLOEXEC and the flags given, so that
// a FIFO nobody reads cannot hold the open for ever: a FIFO with no reader yet is tried again for
// up to a second (a reader started beside the program may be about to open it), then refused
// with ENXIO. Gives the descriptor, still non-blocking, or -1 with errno set.
int open_for_writing_without_waiting(const std::string& path, int flags);
#endif

// Which file a path named when the runner made it, so that the runner removes only that file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

// Creates the file, empty, or sets its modification time to now when it exists. Paths are
// UTF-8 on Windows, bytes elsewhere. A FIFO without a reader is refused rather than waited
// for. Throws IoError.
void touch_file(const std::string& path);

// Touches the file as touch_file does, for a marker that the runner removes again: the path
// must name a regular file or nothing yet (a device, a FIFO or a folder is refused with
// IoError). Gives the identity of the file it touched.
FileIdentity touch_regular_file(const std::string& path);

// Removes the file the path names when it is still the regular file of that identity;
// anything else there is left as it is.
void remove_file_of_identity(const std::string& path, const FileIdentity& identity) noexcept;

// The path as the working folder now makes it, so that it names the same file after a case
// changed the working folder (chdir); taken as it is when it is absolute, names a device, or
// the working folder cannot be told.
std::string absolute_path(const std::string& path);

// Where a report file named by a path is written.
struct OutputTarget {
  // The file the path leads to once symbolic links are followed; for a link that leads nowhere
  // yet, the file it names, which is then created.
  std::string path;
  // A regular file, or nothing yet: the report is written beside it and replaces it in one
  // step. Anything else (a device, a FIFO) is written directly.
  bool replaced_in_one_step = true;
};

// Follows the links of the path (POSIX). On Windows the path is taken as it is, a link
// included, and replaced in one step unless it names a folder (written directly: refused). Throws
// IoError when the links go round in a loop or one cannot be read.
OutputTarget resolve_output_target(const std::string& path);

// Puts the file `from` in the place of `to` in one step, replacing a file already there, so a
// reader of `to` sees the old file or the new one, never a part. Throws IoError.
void replace_file(const std::string& from, const std::string& to);

// Removes the file; a file that is gone or cannot be removed is left as it is.
void remove_file(const std::string& path) noexcept;

}  // namespace testrun::platform
