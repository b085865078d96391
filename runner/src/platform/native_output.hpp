// Unbuffered, checked writes to files of the platform: the process's standard output, the log
// file, a report file. The report streams (output/output_stream.hpp) are built on these.
#pragma once

#include <string>
#include <string_view>

#include "platform/standard_streams.hpp"

namespace testrun::platform {

// Readies standard output and standard error for the runner's reports and messages, and
// returns standard output. They then take bytes as written (Windows: no "\r\n" in place of
// "\n" from C's streams), and a reader that went away shows as a failed write instead of
// ending the process by a signal (POSIX).
NativeFile prepare_standard_output();

// Writes all of bytes to the file. Throws IoError.
void write_all(NativeFile file, std::string_view bytes);

// Creates (or truncates) the file for writing; paths are UTF-8 on Windows, bytes elsewhere.
// Throws IoError.
NativeFile create_file_for_writing(const std::string& path);

void close_file(NativeFile file) noexcept;

}  // namespace testrun::platform
