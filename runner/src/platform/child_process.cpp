/*
 * Starts a second copy of the running program and tells it, through one environment variable, the
 * numbers of the two pipe ends it inherits. The parent creates both pipes, keeps one end of each
 * and closes the child's ends once the start has been tried; the child checks the numbers before
 * it uses them. Afterwards the parent reads with read_within or read_to_end, may stop the child,
 * and calls wait_for_child once to learn how it ended and to release what is still open. The
 * Windows and POSIX halves offer the same functions and share the helpers that write and parse the
 * variable.
 */
#include "platform/child_process.hpp"

#include <charconv>
#include <system_error>
#include <vector>

#include "platform/fatal_events.hpp"
#include "platform/files.hpp"
#include "platform/native_output.hpp"
#include "platform/platform.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// POSIX leaves the declaration of environ to the program.
extern char** environ;
#endif

namespace testrun::platform {

namespace {

// Accepts text only when all of it is a non-negative number: "12" gives 12, while "", "12x", "-1"
// and a number too large for the type give none. The check of end is needed because from_chars
// stops at the first character that is no digit and still reports success.
std::optional<std::intptr_t> number_of(std::string_view text) {
  std::intptr_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::string setting_value(NativeFile read_end, NativeFile write_end, std::string_view detail) {
  std::string value = std::to_string(read_end) + "," + std::to_string(write_end);
  if (!detail.empty()) {
    value += ",";
    value += detail;
  }
  return value;
}

// The two numbers and the rest of a setting's value.
struct SettingParts {
  std::intptr_t read_end = 0;
  std::intptr_t write_end = 0;
  std::string_view detail;
};

// Splits at the first two commas only, so a detail may hold commas itself: "5,8,a,b" gives 5, 8
// and "a,b". The detail is a view into text and must not outlive it. Two equal numbers are
// refused, since two ends open at once cannot share one.
std::optional<SettingParts> setting_parts(std::string_view text) {
  const std::size_t first = text.find(',');
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t second = text.find(',', first + 1);
  const std::string_view rest =
      second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
  // Without a detail the second number runs to the end of the text: in "5,8" first is 1 and second
  // becomes 3, so the substr below takes 3 - 1 - 1 = 1 character, the "8".
  if (second == std::string_view::npos) {
    second = text.size();
  }
  const auto read_end = number_of(text.substr(0, first));
  const auto write_end = number_of(text.substr(first + 1, second - first - 1));
  if (!read_end.has_value() || !write_end.has_value() || *read_end == *write_end) {
    return std::nullopt;
  }
  return SettingParts{*read_end, *write_end, rest};
}

}  // namespace

#ifdef _WIN32

namespace {

[[noreturn]] void throw_last_error(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

HANDLE handle_of(NativeFile file) {
  return reinterpret_cast<HANDLE>(file);
}

// An inheritable duplicate of a handle, for the child's standard handles.
HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  // A process may lack a standard handle; the null returned then goes into the startup data, and
  // the loop that closes the handles skips it.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

}  // namespace

ChildProcess start_program_again(std::string_view setting, std::string_view detail,
                                 NativeFile output, NativeFile error) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_reads = nullptr;
  HANDLE parent_writes = nullptr;
  HANDLE parent_reads = nullptr;
  HANDLE child_writes = nullptr;
  if (!CreatePipe(&child_reads, &parent_writes, &inherit, 0)) {
    throw_last_error("CreatePipe");
  }
  if (!CreatePipe(&parent_reads, &child_writes, &inherit, 0)) {
    CloseHandle(child_reads);
    CloseHandle(parent_writes);
    throw_last_error("CreatePipe");
  }
  // Both pipes were created inheritable, so the parent's ends are taken out again. A child with a
  // copy of parent_writes would keep its own input open and never see its end.
  SetHandleInformation(parent_writes, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_reads, HANDLE_FLAG_INHERIT, 0);

  std::vector<wchar_t> module(32768);
  const DWORD length =
      GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
  // CreateProcessW may write into the command line it is given, so it gets a copy.
  std::wstring command_line = GetCommandLineW();
  const std::wstring name = widen(std::string(setting));
  const std::wstring value =
      widen(setting_value(reinterpret_cast<NativeFile>(child_reads),
                          reinterpret_cast<NativeFile>(child_writes), detail));
  // The process's environment with the setting, for this child alone: another thread may start
  // a child of its own meanwhile.
  std::wstring environment;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    const std::wstring prefix = name + L"=";
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      // Windows ignores case in the names of variables, and so does this comparison. The prefix
      // includes "=", so a variable whose name merely begins with this one is kept.
      if (_wcsnicmp(entry, prefix.c_str(), prefix.size()) != 0) {
        environment.append(entry);
        environment.push_back(L'\0');
      }
    }
    FreeEnvironmentStringsW(strings);
  }
  environment += name + L"=" + value;
  environment.push_back(L'\0');
  // The null before this one ends the last entry; this one ends the whole block.
  environment.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = inheritable(handle_of(output));
  startup.hStdError = inheritable(handle_of(error));
  PROCESS_INFORMATION started{};
  const BOOL created =
      length > 0 &&
      CreateProcessW(module.data(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &started);
  // Read before the handles are closed, as CloseHandle may replace the last error.
  const DWORD create_error = GetLastError();
  // A child that started has its own copies by now. The parent must drop child_writes, or it would
  // count as a writer itself and never see the end of what the child sends.
  for (HANDLE handle :
       {startup.hStdInput, startup.hStdOutput, startup.hStdError, child_reads, child_writes}) {
    if (handle != nullptr) {
      CloseHandle(handle);
    }
  }
  if (!created) {
    CloseHandle(parent_writes);
    CloseHandle(parent_reads);
    throw std::system_error(static_cast<int>(create_error), std::system_category(),
                            "CreateProcessW");
  }
  CloseHandle(started.hThread);
  return {reinterpret_cast<std::intptr_t>(started.hProcess),
          reinterpret_cast<NativeFile>(parent_writes), reinterpret_cast<NativeFile>(parent_reads)};
}

std::optional<ChildPipeEnds> pipe_ends_from_setting(std::string_view text) {
  const std::optional<SettingParts> parts = setting_parts(text);
  if (!parts.has_value()) {
    return std::nullopt;
  }
  for (const auto handle : {parts->read_end, parts->write_end}) {
    // A number that is no open handle fails this test too, so a stale setting is refused like one
    // that names a file.
    if (GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_PIPE) {
      return std::nullopt;
    }
  }
  return ChildPipeEnds{parts->read_end, parts->write_end, std::string(parts->detail)};
}

PipeEnds open_pipe() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
    throw_last_error("CreatePipe");
  }
  return {reinterpret_cast<NativeFile>(read_end), reinterpret_cast<NativeFile>(write_end)};
}

// Looks with PeekNamedPipe and sleeps between looks, because ReadFile on such a pipe would block
// without a time limit. Asking for no more than is available keeps the read from blocking. With
// wait_ms 0 it looks once. size must be above 0, or the result 0 would be taken for the end.
std::ptrdiff_t read_within(NativeFile file, char* buffer, std::size_t size, unsigned wait_ms) {
  const HANDLE handle = handle_of(file);
  for (unsigned waited = 0;; ++waited) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
      return 0;  // the writer is gone
    }
    if (available > 0) {
      DWORD read = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, available));
      if (!ReadFile(handle, buffer, wanted, &read, nullptr) || read == 0) {
        return 0;
      }
      return static_cast<std::ptrdiff_t>(read);
    }
    if (waited >= wait_ms) {
      return -1;
    }
    Sleep(1);
  }
}

ChildEnd wait_for_child(ChildProcess& child) noexcept {
  const HANDLE process = reinterpret_cast<HANDLE>(child.process);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  for (const NativeFile file : {child.to_child, child.from_child}) {
    if (file != -1) {
      close_file(file);
    }
  }
  child = {};
  // An exception code ends a process that crashed; a status that large is no program's own.
  if (code >= 0xC0000000u) {
    return {.crashed = true, .code = code};
  }
  return {.crashed = false, .code = code, .status = static_cast<int>(code)};
}

// A child still running ends with status 1, so wait_for_child reports an exit status, not a crash.
// The process handle stays open until that call.
void stop_child(const ChildProcess& child) noexcept {
  TerminateProcess(reinterpret_cast<HANDLE>(child.process), 1);
}

std::string child_end_text(const ChildEnd& end) {
  if (!end.crashed) {
    return "exit status " + std::to_string(end.status);
  }
  char buffer[80];
  return std::string(
      crash_name(FatalEvent{.kind = FatalKind::system_exception, .code = end.code}, buffer));
}

#else

namespace {

[[noreturn]] void throw_errno(int code, const char* what) {
  throw std::system_error(code, std::generic_category(), what);
}

// The program's own file: what the system started, also when argv[0] says otherwise.
std::string program_path() {
#ifdef __linux__
  return "/proc/self/exe";
#else
  return process_arguments().at(0);
#endif
}

}  // namespace

ChildProcess start_program_again(std::string_view setting, std::string_view detail,
                                 NativeFile output, NativeFile error) {
  int to_child[2];
  int from_child[2];
  // Close-on-exec is set as the pipe is made, so a child that another thread starts at this moment
  // cannot inherit an end and hold the pipe open.
  if (pipe2(to_child, O_CLOEXEC) != 0) {
    throw_errno(errno, "pipe2");
  }
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    // Saved first, because close may change errno.
    const int code = errno;
    close(to_child[0]);
    close(to_child[1]);
    throw_errno(code, "pipe2");
  }
  const std::vector<std::string> arguments = process_arguments();
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // argv and envp hold bare pointers into arguments, environ and own_setting, which must stay
    // alive and unchanged until posix_spawn returns.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const std::string own_setting =
      std::string(setting) + "=" + setting_value(to_child[0], from_child[1], detail);
  std::vector<char*> envp;
  const std::string prefix = std::string(setting) + "=";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Drops an older value of the setting, which this process has when it was itself started this
    // way; with two entries of one name the child could find the wrong one.
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) {
      envp.push_back(*entry);
    }
  }
  envp.push_back(const_cast<char*>(own_setting.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(output), 1);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(error), 2);
  // The same number in the child: the step clears close-on-exec there.
  posix_spawn_file_actions_adddup2(&actions, to_child[0], to_child[0]);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], from_child[1]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // A spawned process inherits the calling thread's signal mask. The empty one keeps signals
  // blocked here from staying blocked in the child.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t process = -1;
  const std::string path = program_path();
  const int spawned =
      posix_spawn(&process, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Closed whether or not the start worked: with from_child[1] still open here, reading from the
  // child would never reach the end.
  close(to_child[0]);
  close(from_child[1]);
  // posix_spawn returns its error number instead of leaving it in errno.
  if (spawned != 0) {
    close(to_child[1]);
    close(from_child[0]);
    throw_errno(spawned, "posix_spawn");
  }
  return {process, to_child[1], from_child[0]};
}

std::optional<ChildPipeEnds> pipe_ends_from_setting(std::string_view text) {
  const std::optional<SettingParts> parts = setting_parts(text);
  // The limit is checked before the casts to int, which would turn 4294967297 into descriptor 1.
  if (!parts.has_value() || parts->read_end > INT32_MAX || parts->write_end > INT32_MAX) {
    return std::nullopt;
  }
  const auto read_end = parts->read_end;
  const auto write_end = parts->write_end;
  for (const auto descriptor : {read_end, write_end}) {
    struct stat status {};
    if (fstat(static_cast<int>(descriptor), &status) != 0 || !S_ISFIFO(status.st_mode)) {
      return std::nullopt;
    }
  }
  // Not handed on to what the cases start.
  fcntl(static_cast<int>(read_end), F_SETFD, FD_CLOEXEC);
  fcntl(static_cast<int>(write_end), F_SETFD, FD_CLOEXEC);
  return ChildPipeEnds{read_end, write_end, std::string(parts->detail)};
}

PipeEnds open_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw_errno(errno, "pipe2");
  }
  return {ends[0], ends[1]};
}

// Reads once after poll, so fewer than size bytes may come. A writer that has gone also wakes
// poll, and read then gives 0. A failed read gives 0 as well, which lets a loop such as
// read_to_end finish.
std::ptrdiff_t read_within(NativeFile file, char* buffer, std::size_t size, unsigned wait_ms) {
  pollfd look{static_cast<int>(file), POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&look, 1, static_cast<int>(wait_ms));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    return -1;
  }
  ssize_t count = 0;
  do {
    count = read(static_cast<int>(file), buffer, size);
  } while (count < 0 && errno == EINTR);
  return count < 0 ? 0 : count;
}

ChildEnd wait_for_child(ChildProcess& child) noexcept {
  // Closed before the wait, so that a child still reading from its parent sees the end and can
  // finish, where waiting first could block both for ever. Output not read by now is lost.
  for (const NativeFile file : {child.to_child, child.from_child}) {
    if (file != -1) {
      close_file(file);
    }
  }
  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(static_cast<pid_t>(child.process), &status, 0);
  } while (waited < 0 && errno == EINTR);
  // The system may reuse the process number once waitpid has collected the child; with process
  // back at -1, a later stop_child does nothing.
  child = {};
  if (waited > 0 && WIFSIGNALED(status)) {
    return {.crashed = true, .code = static_cast<std::uint32_t>(WTERMSIG(status))};
  }
  const int code = waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return {.crashed = false, .code = static_cast<std::uint32_t>(code), .status = code};
}

void stop_child(const ChildProcess& child) noexcept {
  // kill takes 0 for the caller's process group and -1 for every process it may signal, and -1 is
  // what a ChildProcess holds by default.
  if (child.process > 0) {
    kill(static_cast<pid_t>(child.process), SIGKILL);
  }
}

std::string child_end_text(const ChildEnd& end) {
  if (!end.crashed) {
    return "exit status " + std::to_string(end.status);
  }
  switch (end.code) {
    case SIGKILL:
      return "killed (SIGKILL)";
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
      return "ended by " + std::string(interrupt_name(end.code));
    default:
      break;
  }
  char buffer[80];
  // The text may lie in buffer, so it is copied into a string before buffer goes.
  return std::string(crash_name(FatalEvent{.kind = FatalKind::signal, .code = end.code}, buffer));
}

#endif

// A result of -1 only means that nothing came for a second, so the loop goes on until 0. Every
// write end must get closed, this process's own included, or this never returns.
std::string read_to_end(NativeFile file) {
  constexpr unsigned WAIT_MS = 1000;
  std::string text;
  char buffer[16384];
  for (;;) {
    const std::ptrdiff_t count = read_within(file, buffer, sizeof buffer, WAIT_MS);
    if (count == 0) {
      return text;
    }
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }
}

}  // namespace testrun::platform
