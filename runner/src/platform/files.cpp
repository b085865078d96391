#include "platform/files.hpp"

#include <optional>
#include <system_error>

#include "base/io_error.hpp"

#ifdef _WIN32
#include "platform/windows_api.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#endif

namespace testrun::platform {

namespace {

// The description of the I/O error line for a marker path that names a device, a FIFO or a
// folder, which the runner must neither write a marker into nor remove.
constexpr const char* NOT_A_REGULAR_FILE = "the path names something other than a regular file";

}  // namespace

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

int open_for_writing_without_waiting(const std::string& path, int flags) {
  constexpr int TRIES_FOR_A_READER = 100;
  constexpr timespec PAUSE{.tv_sec = 0, .tv_nsec = 10'000'000};
  for (int tries = 0;; ++tries) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags, 0666);
    if (descriptor >= 0 || (errno != EINTR && (errno != ENXIO || tries == TRIES_FOR_A_READER))) {
      return descriptor;
    }
    if (errno == ENXIO) {
      ::nanosleep(&PAUSE, nullptr);
    }
  }
}

#endif

#ifdef _WIN32

namespace {

// Opens or creates the file and stamps it; gives the open handle, which the caller closes.
HANDLE open_and_stamp(const std::string& path) {
  const HANDLE handle =
      CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw last_error();
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  if (GetFileType(handle) == FILE_TYPE_DISK && SetFileTime(handle, nullptr, &now, &now) == 0) {
    const IoError error = last_error();
    CloseHandle(handle);
    throw error;
  }
  return handle;
}

// The identity of the regular file the handle holds; none for anything else. Closes the handle.
std::optional<FileIdentity> regular_file_identity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(handle, &information) != 0 &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  if (!regular) {
    return std::nullopt;
  }
  return FileIdentity{
      .device = information.dwVolumeSerialNumber,
      .file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

void touch_file(const std::string& path) {
  CloseHandle(open_and_stamp(path));
}

FileIdentity touch_regular_file(const std::string& path) {
  const std::optional<FileIdentity> identity = regular_file_identity(open_and_stamp(path));
  if (!identity.has_value()) {
    throw IoError{NOT_A_REGULAR_FILE};
  }
  return *identity;
}

void remove_file_of_identity(const std::string& path, const FileIdentity& identity) noexcept {
  const HANDLE handle =
      CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::optional<FileIdentity> there = regular_file_identity(handle);
  if (there.has_value() && there->device == identity.device && there->file == identity.file) {
    DeleteFileW(widen(path).c_str());
  }
}

OutputTarget resolve_output_target(const std::string& path) {
  // A folder is opened as it is, so that it is refused before the run, as elsewhere, rather
  // than by the rename after it.
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return OutputTarget{.path = path, .replaced_in_one_step = !folder};
}

std::string absolute_path(const std::string& path) {
  if (path.empty()) {
    return path;
  }
  const std::wstring wide = widen(path);
  const DWORD room = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (room == 0) {
    return path;
  }
  std::wstring full(room, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), room, full.data(), nullptr);
  // A device (NUL, CON) comes back in the device namespace: it stays as it was named.
  if (length == 0 || length >= room || full.starts_with(L"\\\\.\\")) {
    return path;
  }
  full.resize(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(length), nullptr,
                                        0, nullptr, nullptr);
  if (bytes <= 0) {
    return path;
  }
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(length), text.data(), bytes,
                      nullptr, nullptr);
  return text;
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

namespace {

// Opens or creates the file and stamps it; gives the open descriptor, which the caller closes.
// Without blocking: a FIFO nobody reads would hold the open for ever (ENXIO instead).
int open_and_stamp(const std::string& path) {
  const int descriptor = open_for_writing_without_waiting(path, O_CREAT);
  if (descriptor < 0) {
    throw errno_error(errno);
  }
  if (::futimens(descriptor, nullptr) != 0) {
    const int code = errno;
    ::close(descriptor);
    throw errno_error(code);
  }
  return descriptor;
}

}  // namespace

void touch_file(const std::string& path) {
  ::close(open_and_stamp(path));
}

FileIdentity touch_regular_file(const std::string& path) {
  const int descriptor = open_and_stamp(path);
  struct stat status {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  ::close(descriptor);
  if (!regular) {
    throw IoError{NOT_A_REGULAR_FILE};
  }
  return FileIdentity{.device = static_cast<std::uint64_t>(status.st_dev),
                      .file = static_cast<std::uint64_t>(status.st_ino)};
}

void remove_file_of_identity(const std::string& path, const FileIdentity& identity) noexcept {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_dev) == identity.device &&
      static_cast<std::uint64_t>(status.st_ino) == identity.file) {
    ::unlink(path.c_str());
  }
}

namespace {

// As many links as Linux follows in one path before it gives up with ELOOP.
constexpr int MOST_LINKS_FOLLOWED = 40;

std::string link_text(const std::string& link, std::size_t size_hint) {
  std::string text(size_hint > 0 ? size_hint : 256, '\0');
  while (true) {
    const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
    if (length < 0) {
      throw errno_error(errno);
    }
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // possibly cut short: read again with more room
  }
}

}  // namespace

std::string absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '/') {
    return path;
  }
  std::string folder(256, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) {
      return path;  // no working folder to name (it was removed, say)
    }
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::char_traits<char>::length(folder.c_str()));
  if (!folder.ends_with('/')) {
    folder += '/';
  }
  return folder + path;
}

OutputTarget resolve_output_target(const std::string& path) {
  struct stat reached {};
  if (::stat(path.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode)) {
    // Opened through its links as it is: the kernel's own links (/dev/stderr, /proc/self/fd/2)
    // lead to a descriptor's file, which no link text names.
    return OutputTarget{.path = path, .replaced_in_one_step = false};
  }
  std::string current = path;
  for (int followed = 0;; ++followed) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      // Nothing there yet, or nothing the runner may look at: creating the file tells.
      return OutputTarget{.path = current, .replaced_in_one_step = true};
    }
    if (!S_ISLNK(status.st_mode)) {
      return OutputTarget{.path = current, .replaced_in_one_step = S_ISREG(status.st_mode)};
    }
    if (followed == MOST_LINKS_FOLLOWED) {
      throw errno_error(ELOOP);
    }
    const std::string target = link_text(current, static_cast<std::size_t>(status.st_size) + 1);
    if (!target.empty() && target.front() == '/') {
      current = target;
    } else {
      // Relative to the folder that holds the link.
      const std::size_t slash = current.rfind('/');
      current =
          (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
  }
}

void replace_file(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  // A regular file already there trades places with the new one, which is then removed under
  // its old name. Renamed over, the old file would make ext4 write the new one out to disk
  // there and then (its guard against an empty file after a power failure): over a
  // millisecond for a report of 10,000 cases, where the exchange costs a tenth of that.
  struct stat there {};
  if (::lstat(to.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(from.c_str());
    return;
  }
  // Nothing there, or a file system without exchanges: renamed over.
#endif
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw errno_error(errno);
  }
}

void remove_file(const std::string& path) noexcept {
  ::unlink(path.c_str());
}

#endif

}  // namespace testrun::platform
