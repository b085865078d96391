#include "platform/native_output.hpp"

#include <cerrno>

#include "platform/files.hpp"
#include "platform/guarded_descriptors.hpp"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include "platform/windows_api.hpp"

#include <cstdio>

namespace testrun::platform {

NativeFile prepare_standard_output() {
  // Reports are written byte for byte; C's streams would turn "\n" into "\r\n" in what tests
  // print without capture and in the runner's messages on standard error.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return current_standard_output();
}

void write_all(NativeFile file, std::string_view bytes) {
  const auto handle = reinterpret_cast<HANDLE>(file);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      throw last_error();
    }
    bytes.remove_prefix(written);
  }
}

NativeFile create_file_for_writing(const std::string& path) {
  const HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw last_error();
  }
  return reinterpret_cast<NativeFile>(handle);
}

void close_file(NativeFile file) noexcept {
  CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace testrun::platform

#else

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace testrun::platform {

namespace {

// Does nothing: a write to a pipe whose reader went away then fails with EPIPE. Unlike an
// ignored signal, a caught one is back at its default action in every program a case starts
// (exec resets it), so those programs end on a broken pipe as they expect.
void on_broken_pipe(int) {}

}  // namespace

NativeFile prepare_standard_output() {
  struct sigaction broken_pipe = {};
  broken_pipe.sa_handler = on_broken_pipe;
  sigemptyset(&broken_pipe.sa_mask);
  broken_pipe.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &broken_pipe, nullptr);
  return current_standard_output();
}

void write_all(NativeFile file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(file), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw errno_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

NativeFile create_file_for_writing(const std::string& path) {
  const int descriptor = open_for_writing_without_waiting(path, O_CREAT | O_TRUNC);
  if (descriptor < 0) {
    throw errno_error(errno);
  }
  // Writes wait for a slow reader as they would on any file.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int code = errno;
    ::close(descriptor);
    throw errno_error(code);
  }
  guard_descriptor(descriptor);
  return descriptor;
}

void close_file(NativeFile file) noexcept {
  unguard_descriptor(static_cast<int>(file));
  ::close(static_cast<int>(file));
}

}  // namespace testrun::platform

#endif
