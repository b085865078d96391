#include "platform/files.hpp"

#include <system_error>

#include "reports/output.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace testrun::platform {

#ifdef _WIN32

IoError last_error() {
  const DWORD code = GetLastError();
  std::string text = std::system_category().message(static_cast<int>(code));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return IoError{text + " (os error " + std::to_string(code) + ")"};
}

std::wstring widen(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

#else

IoError errno_error(int code) {
  return IoError{std::generic_category().message(code) + " (os error " + std::to_string(code) +
                 ")"};
}

#endif

#ifdef _WIN32

void touch_file(const std::string& path) {
  const HANDLE handle =
      CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw last_error();
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const bool stamped = SetFileTime(handle, nullptr, &now, &now) != 0;
  const IoError error = stamped ? IoError{} : last_error();
  CloseHandle(handle);
  if (!stamped) {
    throw error;
  }
}

void replace_file(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throw last_error();
  }
}

void remove_file(const std::string& path) noexcept {
  DeleteFileW(widen(path).c_str());
}

#else

void touch_file(const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    throw errno_error(errno);
  }
  const bool stamped = ::futimens(descriptor, nullptr) == 0;
  const int code = errno;
  ::close(descriptor);
  if (!stamped) {
    throw errno_error(code);
  }
}

void replace_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw errno_error(errno);
  }
}

void remove_file(const std::string& path) noexcept {
  ::unlink(path.c_str());
}

#endif

}  // namespace testrun::platform
