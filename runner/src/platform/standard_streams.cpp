#include "platform/standard_streams.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/call_replacements.hpp"
#include "platform/case_notes.hpp"
#include "platform/guarded_descriptors.hpp"
#include "platform/sanitizer_runtime.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/windows_api.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testrun::platform {

namespace {

constexpr const char* REDIRECT_FAILURE = "cannot capture the standard output and error";

}  // namespace

#ifdef _WIN32

namespace {

// The pipe holds a large write at once, so a case is rarely held up while the reader, which
// looks at the pipe only every few milliseconds, catches up.
constexpr DWORD PIPE_BUFFER_SIZE = 1u << 20;
// The longest pause between two looks at an empty pipe; the pipe holds far more than a case
// writes in that time.
constexpr DWORD MAX_IDLE_PAUSE_MS = 32;

[[noreturn]] void throw_last_error() {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                          REDIRECT_FAILURE);
}

HANDLE as_handle(NativeFile file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

NativeFile current_standard_output() {
  return reinterpret_cast<NativeFile>(GetStdHandle(STD_OUTPUT_HANDLE));
}

NativeFile current_standard_error() {
  return reinterpret_cast<NativeFile>(GetStdHandle(STD_ERROR_HANDLE));
}

std::optional<StandardStreamsPipe> redirect_standard_streams() {
  if (_get_osfhandle(1) == -1 || _get_osfhandle(2) == -1) {
    return std::nullopt;
  }
  StandardStreamsPipe pipe;
  pipe.saved_output = _dup(1);
  pipe.saved_error = _dup(2);
  if (pipe.saved_output < 0 || pipe.saved_error < 0) {
    if (pipe.saved_output >= 0) {
      _close(pipe.saved_output);
    }
    if (pipe.saved_error >= 0) {
      _close(pipe.saved_error);
    }
    return std::nullopt;
  }
  pipe.output = _get_osfhandle(pipe.saved_output);
  pipe.error = _get_osfhandle(pipe.saved_error);

  // The write end is inherited, so that child processes write into the pipe too.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, PIPE_BUFFER_SIZE)) {
    _close(pipe.saved_output);
    _close(pipe.saved_error);
    throw_last_error();
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const int write_descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
  if (wake == nullptr || write_descriptor < 0) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    if (wake != nullptr) {
      CloseHandle(wake);
    }
    _close(pipe.saved_output);
    _close(pipe.saved_error);
    throw std::system_error(EMFILE, std::generic_category(), REDIRECT_FAILURE);
  }
  pipe.read_end = reinterpret_cast<NativeFile>(read_end);
  pipe.wake_read = reinterpret_cast<NativeFile>(wake);
  pipe.wake_write = pipe.wake_read;

  std::fflush(stdout);
  std::fflush(stderr);
  _dup2(write_descriptor, 1);
  _dup2(write_descriptor, 2);
  // Kept for putting the pipe back, and not inherited: a child gets the pipe through 1 and 2.
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  pipe.write_descriptor = write_descriptor;
  pipe.installed_output = _get_osfhandle(1);
  pipe.installed_error = _get_osfhandle(2);
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(pipe.installed_output));
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(pipe.installed_error));
  return pipe;
}

void restore_standard_streams(StandardStreamsPipe& pipe) noexcept {
  _dup2(pipe.saved_output, 1);
  _dup2(pipe.saved_error, 2);
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  _close(pipe.saved_output);
  _close(pipe.saved_error);
  _close(pipe.write_descriptor);
  CloseHandle(as_handle(pipe.read_end));
  CloseHandle(as_handle(pipe.wake_read));
  pipe = StandardStreamsPipe{};
}

namespace {

using CompareObjects = BOOL(WINAPI*)(HANDLE, HANDLE);

// CompareObjectHandles, which Windows 10 brought; none before.
CompareObjects object_comparison() {
  static const CompareObjects compare = [] {
    const HMODULE module = GetModuleHandleW(L"kernelbase.dll");
    const FARPROC found =
        module != nullptr ? GetProcAddress(module, "CompareObjectHandles") : nullptr;
    return reinterpret_cast<CompareObjects>(reinterpret_cast<void (*)()>(found));
  }();
  return compare;
}

bool holds_the_pipe(int descriptor, NativeFile installed, const StandardStreamsPipe& pipe) {
  const intptr_t handle = _get_osfhandle(descriptor);
  if (handle == -1) {
    return false;
  }
  if (const CompareObjects compare = object_comparison()) {
    return compare(reinterpret_cast<HANDLE>(handle),
                   reinterpret_cast<HANDLE>(_get_osfhandle(pipe.write_descriptor))) != FALSE;
  }
  return handle == installed;
}

}  // namespace

PipeLook look_at_pipe(const StandardStreamsPipe& pipe) {
  DWORD available = 0;
  const bool readable =
      PeekNamedPipe(as_handle(pipe.read_end), nullptr, 0, nullptr, &available, nullptr) != FALSE;
  const bool taken =
      !holds_the_pipe(1, pipe.installed_output, pipe) ||
      !holds_the_pipe(2, pipe.installed_error, pipe) ||
      GetStdHandle(STD_OUTPUT_HANDLE) != reinterpret_cast<HANDLE>(_get_osfhandle(1)) ||
      GetStdHandle(STD_ERROR_HANDLE) != reinterpret_cast<HANDLE>(_get_osfhandle(2));
  return PipeLook{.bytes_waiting = !readable || available > 0, .streams_taken = taken};
}

void reclaim_standard_streams(StandardStreamsPipe& pipe) noexcept {
  struct Standard {
    int descriptor;
    DWORD handle_number;
    NativeFile* installed;
  };
  for (const Standard standard : {Standard{1, STD_OUTPUT_HANDLE, &pipe.installed_output},
                                  Standard{2, STD_ERROR_HANDLE, &pipe.installed_error}}) {
    if (!holds_the_pipe(standard.descriptor, *standard.installed, pipe)) {
      _dup2(pipe.write_descriptor, standard.descriptor);
      *standard.installed = _get_osfhandle(standard.descriptor);
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(standard.descriptor));
    if (GetStdHandle(standard.handle_number) != handle) {
      SetStdHandle(standard.handle_number, handle);
    }
  }
}

std::ptrdiff_t read_pipe_now(const StandardStreamsPipe& pipe, char* buffer, std::size_t size) {
  DWORD available = 0;
  if (!PeekNamedPipe(as_handle(pipe.read_end), nullptr, 0, nullptr, &available, nullptr)) {
    return -1;
  }
  if (available == 0) {
    return 0;
  }
  const DWORD wanted = available < size ? available : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(as_handle(pipe.read_end), buffer, wanted, &read, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(read);
}

void wait_for_pipe(const StandardStreamsPipe& pipe, bool pipe_lost) {
  // An anonymous pipe cannot be waited on without taking bytes out of it, and bytes must only
  // leave it under the caller's lock; so the pipe is looked at after a pause, which grows while
  // the pipe stays empty. Pausing before each look, busy or not, lets a writer fill the pipe in
  // between, which costs far less than a look per write.
  DWORD pause = 1;
  for (;;) {
    if (WaitForSingleObject(as_handle(pipe.wake_read), pause) == WAIT_OBJECT_0) {
      return;
    }
    pause = pause < MAX_IDLE_PAUSE_MS ? pause * 2 : MAX_IDLE_PAUSE_MS;
    if (!pipe_lost) {
      DWORD available = 0;
      if (!PeekNamedPipe(as_handle(pipe.read_end), nullptr, 0, nullptr, &available, nullptr) ||
          available > 0) {
        return;
      }
    }
  }
}

void wake_pipe_reader(const StandardStreamsPipe& pipe) noexcept {
  SetEvent(as_handle(pipe.wake_write));
}

#else

namespace {

[[noreturn]] void throw_errno() {
  throw std::system_error(errno, std::generic_category(), REDIRECT_FAILURE);
}

void close_if_open(NativeFile& file) {
  if (file >= 0) {
    unguard_descriptor(static_cast<int>(file));
    ::close(static_cast<int>(file));
    file = -1;
  }
}

bool holds_the_pipe(int descriptor, const StandardStreamsPipe& pipe) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 &&
         static_cast<std::uint64_t>(status.st_dev) == pipe.pipe_device &&
         static_cast<std::uint64_t>(status.st_ino) == pipe.pipe_inode;
}

// Whether descriptor 1 or 2 may have been closed or replaced, for what polls as the capture's
// write end does.
bool standard_descriptor_replaced(const StandardStreamsPipe& pipe) {
  if (descriptor_calls_watched()) {
    return take_standard_descriptor_change();
  }
  // No close is seen past the runner's own calls: the files are compared.
  return !holds_the_pipe(STDOUT_FILENO, pipe) || !holds_the_pipe(STDERR_FILENO, pipe);
}

}  // namespace

NativeFile current_standard_output() {
  return STDOUT_FILENO;
}

NativeFile current_standard_error() {
  return STDERR_FILENO;
}

std::optional<StandardStreamsPipe> redirect_standard_streams() {
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0 || fcntl(STDERR_FILENO, F_GETFD) < 0) {
    return std::nullopt;
  }
  StandardStreamsPipe pipe;
  int data[2] = {-1, -1};
  int wake[2] = {-1, -1};
  const auto give_up = [&] {
    const int error = errno;
    for (int descriptor : {data[0], data[1], wake[0], wake[1]}) {
      if (descriptor >= 0) {
        ::close(descriptor);
      }
    }
    close_if_open(pipe.output);
    close_if_open(pipe.error);
    errno = error;
    throw_errno();
  };
  pipe.output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (pipe.output < 0) {
    give_up();
  }
  pipe.error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (pipe.error < 0) {
    give_up();
  }
  // Only the read end is non-blocking: a writer that fills the pipe waits for the reader.
  struct stat pipe_status {};
  if (pipe2(data, O_CLOEXEC) != 0 || fcntl(data[0], F_SETFL, O_NONBLOCK) != 0 ||
      pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0 || fstat(data[1], &pipe_status) != 0) {
    give_up();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // dup2 leaves close-on-exec off, so child processes inherit the pipe as their output.
  if (dup2(data[1], STDOUT_FILENO) < 0 || dup2(data[1], STDERR_FILENO) < 0) {
    const int error = errno;
    dup2(static_cast<int>(pipe.output), STDOUT_FILENO);
    dup2(static_cast<int>(pipe.error), STDERR_FILENO);
    errno = error;
    give_up();
  }
  pipe.pipe_device = static_cast<std::uint64_t>(pipe_status.st_dev);
  pipe.pipe_inode = static_cast<std::uint64_t>(pipe_status.st_ino);
  // Kept, close-on-exec, for putting the pipe back; it also keeps the pipe open for writing
  // whatever a case closes.
  pipe.write_descriptor = data[1];
  send_sanitizer_reports_to(pipe.error);
  pipe.read_end = data[0];
  pipe.wake_read = wake[0];
  pipe.wake_write = wake[1];
  pipe.saved_output = static_cast<int>(pipe.output);
  pipe.saved_error = static_cast<int>(pipe.error);
  for (const int descriptor :
       {data[0], data[1], wake[0], wake[1], pipe.saved_output, pipe.saved_error}) {
    guard_descriptor(descriptor);
  }
  return pipe;
}

void restore_standard_streams(StandardStreamsPipe& pipe) noexcept {
  send_sanitizer_reports_to(STDERR_FILENO);
  dup2(pipe.saved_output, STDOUT_FILENO);
  dup2(pipe.saved_error, STDERR_FILENO);
  close_if_open(pipe.output);
  close_if_open(pipe.error);
  close_if_open(pipe.read_end);
  close_if_open(pipe.wake_read);
  close_if_open(pipe.wake_write);
  if (pipe.write_descriptor >= 0) {
    unguard_descriptor(pipe.write_descriptor);
    ::close(pipe.write_descriptor);
  }
  pipe = StandardStreamsPipe{};
}

PipeLook look_at_pipe(const StandardStreamsPipe& pipe) {
  // The capture's write end polls as writable and nothing else, unless the pipe is full; a
  // closed descriptor as invalid, a file or device as readable too, another pipe's read end as
  // never writable, a write end without reader as an error.
  pollfd watched[3] = {{static_cast<int>(pipe.read_end), POLLIN, 0},
                       {STDOUT_FILENO, POLLIN | POLLOUT, 0},
                       {STDERR_FILENO, POLLIN | POLLOUT, 0}};
  while (poll(watched, 3, 0) < 0) {
    if (errno != EINTR) {
      return PipeLook{.bytes_waiting = true, .streams_taken = true};
    }
  }
  const bool replaced = standard_descriptor_replaced(pipe);
  return PipeLook{
      .bytes_waiting = watched[0].revents != 0,
      .streams_taken = replaced || watched[1].revents != POLLOUT || watched[2].revents != POLLOUT};
}

void reclaim_standard_streams(StandardStreamsPipe& pipe) noexcept {
  for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
    if (holds_the_pipe(descriptor, pipe)) {
      continue;
    }
    // Linux refuses with EBUSY while another thread's open is giving out that number.
    while (dup2(pipe.write_descriptor, descriptor) < 0 && (errno == EINTR || errno == EBUSY)) {
    }
  }
}

std::ptrdiff_t read_pipe_now(const StandardStreamsPipe& pipe, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(static_cast<int>(pipe.read_end), buffer, size);
    if (count > 0) {
      return count;
    }
    if (count == 0) {
      return -1;
    }
    if (errno == EINTR) {
      continue;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

void wait_for_pipe(const StandardStreamsPipe& pipe, bool pipe_lost) {
  pollfd watched[2] = {{static_cast<int>(pipe.wake_read), POLLIN, 0},
                       {static_cast<int>(pipe.read_end), POLLIN, 0}};
  while (poll(watched, pipe_lost ? 1 : 2, -1) < 0 && errno == EINTR) {
  }
}

void wake_pipe_reader(const StandardStreamsPipe& pipe) noexcept {
  const char byte = 0;
  while (::write(static_cast<int>(pipe.wake_write), &byte, 1) < 0 && errno == EINTR) {
  }
}

#endif

}  // namespace testrun::platform
