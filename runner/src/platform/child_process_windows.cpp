// The program started again on Windows: CreateProcessW with an environment block of the
// starting environment, in the starting folder, inside a job that ends with this process.
#include "platform/windows_api.hpp"

#include <algorithm>
#include <cwchar>
#include <system_error>
#include <vector>

#include "platform/child_environment.hpp"
#include "platform/child_process.hpp"
#include "platform/child_setting.hpp"
#include "platform/fatal_events.hpp"
#include "platform/files.hpp"
#include "platform/native_output.hpp"

namespace testrun::platform {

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
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// The job of every child this process starts: its handle closes when the process ends, in any
// way, and the system then ends the children. Null when the system refuses one.
HANDLE children_job() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) {
      return made;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

// The starting environment with the setting, for this child alone: another thread may start a
// child of its own meanwhile.
std::wstring environment_block(const std::wstring& name, const std::wstring& value) {
  std::wstring block;
  const std::wstring prefix = name + L"=";
  for (const std::wstring& entry : starting_state().environment) {
    if (!entry_sets(entry, prefix)) {
      block += entry;
      block.push_back(L'\0');
    }
  }
  block += prefix + value;
  block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

ChildEnd end_of_code(DWORD code) {
  // An exception code ends a process that crashed; a status that large is no program's own.
  if (code >= 0xC0000000u) {
    return {.crashed = true, .code = code};
  }
  return {.crashed = false, .code = code, .status = static_cast<int>(code)};
}

void close_child(ChildProcess& child) noexcept {
  CloseHandle(reinterpret_cast<HANDLE>(child.process));
  for (const NativeFile file : {child.to_child, child.from_child}) {
    if (file != -1) {
      close_file(file);
    }
  }
  child = {};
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
  SetHandleInformation(parent_writes, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_reads, HANDLE_FLAG_INHERIT, 0);

  std::vector<wchar_t> module(32768);
  const DWORD length =
      GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
  std::wstring command_line = GetCommandLineW();
  std::wstring environment = environment_block(
      widen(std::string(setting)),
      widen(child_setting_value(reinterpret_cast<NativeFile>(child_reads),
                                reinterpret_cast<NativeFile>(child_writes), process_id(), detail)));
  const std::wstring& folder = starting_state().folder;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = inheritable(handle_of(output));
  startup.hStdError = inheritable(handle_of(error));
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  const auto create = [&](const wchar_t* in_folder) {
    return length > 0 && CreateProcessW(module.data(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                                        environment.data(), in_folder, &startup, &started);
  };
  BOOL created = create(folder.empty() ? nullptr : folder.c_str());
  if (!created && !folder.empty()) {
    // The folder is gone or closed to this process now: the child starts where this one is.
    created = create(nullptr);
  }
  const DWORD create_error = GetLastError();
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
  if (const HANDLE job = children_job(); job != nullptr) {
    // Refused where this process's own job allows no job within it: the child then runs
    // outside one.
    AssignProcessToJobObject(job, started.hProcess);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  return {reinterpret_cast<std::intptr_t>(started.hProcess),
          reinterpret_cast<NativeFile>(parent_writes), reinterpret_cast<NativeFile>(parent_reads)};
}

std::optional<ChildPipeEnds> pipe_ends_from_setting(std::string_view text) {
  const std::optional<ChildSettingParts> parts = child_setting_parts(text);
  if (!parts.has_value()) {
    return std::nullopt;
  }
  for (const auto handle : {parts->read_end, parts->write_end}) {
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
  close_child(child);
  return end_of_code(code);
}

std::optional<ChildEnd> child_end_if_over(ChildProcess& child) noexcept {
  const HANDLE process = reinterpret_cast<HANDLE>(child.process);
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  close_child(child);
  return end_of_code(code);
}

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

}  // namespace testrun::platform
