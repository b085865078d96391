#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <string>
#include <system_error>

#include "platform/plain_thread.hpp"
#include "platform/platform.hpp"
#include "platform/started_threads.hpp"

#ifdef _WIN32
#include "platform/windows_api.hpp"
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testrun::platform {

#ifndef _WIN32
namespace {

// The longest prefix of text that fits in max_bytes without cutting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return text;
  }
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

}  // namespace
#endif

void set_current_thread_name(std::string_view name) {
  // The system's name is a C string: it ends at the first NUL.
  name = name.substr(0, name.find('\0'));
#ifdef _WIN32
  using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description =
      reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description == nullptr) {
    return;  // older Windows: threads have no names
  }
  const std::string text(name);
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  const HRESULT result = set_description(GetCurrentThread(), wide.c_str());
  if (!SUCCEEDED(result)) {
    return;  // a name is only a help for debuggers; the run goes on without it
  }
#elif defined(__APPLE__)
  const std::string text(utf8_prefix(name, 63));
  pthread_setname_np(text.c_str());
#else
  // Linux keeps 15 bytes of a thread's name.
  const std::string text(utf8_prefix(name, 15));
  pthread_setname_np(pthread_self(), text.c_str());
#endif
}

#ifdef _WIN32

bool name_threads_as_cases_start() {
  return true;
}

int current_system_thread_id() noexcept {
  return 0;
}

std::optional<ThreadNameFile> open_thread_name_file(int /*system_thread_id*/) {
  return std::nullopt;
}

std::string thread_name(const ThreadNameFile& /*file*/) {
  return {};
}

bool rename_thread(const ThreadNameFile& /*file*/, std::string_view /*from*/,
                   std::string_view /*to*/) {
  return false;
}

void close_thread_name_file(ThreadNameFile& /*file*/) noexcept {}

#else

namespace {

#ifdef __linux__
bool same_file(int descriptor, std::uint64_t device, std::uint64_t inode) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && static_cast<std::uint64_t>(status.st_dev) == device &&
         static_cast<std::uint64_t>(status.st_ino) == inode;
}
// Name files take descriptors only below this: 256, or a quarter of the process's limit.
int plentiful_descriptors_below() {
  static const int below = [] {
    constexpr rlim_t AT_MOST = 256;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return static_cast<int>(AT_MOST);
    }
    return static_cast<int>(std::min(AT_MOST, limit.rlim_cur / 4));
  }();
  return below;
}
#endif

}  // namespace

bool name_threads_as_cases_start() {
#ifdef __linux__
  return false;
#else
  return true;
#endif
}

int current_system_thread_id() noexcept {
#ifdef __linux__
  return static_cast<int>(gettid());
#else
  return 0;
#endif
}

std::optional<ThreadNameFile> open_thread_name_file(int system_thread_id) {
#ifdef __linux__
  // Put together without allocating: a case may have taken all the memory there is.
  constexpr std::string_view PREFIX = "/proc/self/task/";
  constexpr std::string_view SUFFIX = "/comm";
  char path[PREFIX.size() + 12 + SUFFIX.size() + 1];
  char* end = std::copy(PREFIX.begin(), PREFIX.end(), path);
  end = std::to_chars(end, end + 12, system_thread_id).ptr;
  end = std::copy(SUFFIX.begin(), SUFFIX.end(), end);
  *end = '\0';
  int descriptor = open(path, O_RDWR | O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  constexpr int FIRST_AFTER_STANDARD = 3;
  if (descriptor < FIRST_AFTER_STANDARD) {
    // On a number a case freed, where a case's writes or the capture's dup2 would reach it.
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, FIRST_AFTER_STANDARD);
    close(descriptor);
    if (moved < 0) {
      return std::nullopt;
    }
    descriptor = moved;
  }
  if (descriptor >= plentiful_descriptors_below()) {
    // A run of many threads would spend the numbers its cases open files with.
    close(descriptor);
    return std::nullopt;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    close(descriptor);
    return std::nullopt;
  }
  return ThreadNameFile{descriptor, static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
#else
  return std::nullopt;
#endif
}

namespace {

#ifdef __linux__
// The name through the file, when it still holds that file.
std::optional<std::string> name_through(const ThreadNameFile& file) {
  if (file.descriptor < 0 || !same_file(file.descriptor, file.device, file.inode)) {
    return std::nullopt;
  }
  char current[64];
  ssize_t got = 0;
  while ((got = pread(file.descriptor, current, sizeof current, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0) {
    return std::nullopt;
  }
  std::string_view name(current, static_cast<std::size_t>(got));
  // The system gives the name with a line break after it.
  if (name.ends_with('\n')) {
    name.remove_suffix(1);
  }
  return std::string(name);
}
#endif

}  // namespace

std::string thread_name(const ThreadNameFile& file) {
#ifdef __linux__
  return name_through(file).value_or(std::string());
#else
  (void)file;
  return {};
#endif
}

bool rename_thread(const ThreadNameFile& file, std::string_view from, std::string_view to) {
#ifdef __linux__
  const std::optional<std::string> now = name_through(file);
  if (!now.has_value() || *now != from) {
    return false;
  }
  to = to.substr(0, to.find('\0'));
  const std::string_view text = utf8_prefix(to, 15);
  // The system takes the name whole from one write.
  ssize_t written = 0;
  while ((written = write(file.descriptor, text.data(), text.size())) < 0 && errno == EINTR) {
  }
  return written >= 0;
#else
  (void)file;
  (void)from;
  (void)to;
  return false;
#endif
}

void close_thread_name_file(ThreadNameFile& file) noexcept {
  if (file.descriptor < 0) {
    return;
  }
#ifdef __linux__
  // A number that went to another file is that file's owner's to close.
  if (same_file(file.descriptor, file.device, file.inode)) {
    close(file.descriptor);
  }
#endif
  file.descriptor = -1;
}

#endif

PlainThread::~PlainThread() {
  if (joinable()) {
    std::terminate();  // as std::thread: a running thread would use this object after it
  }
}

#ifdef _WIN32

void PlainThread::start(void (*body)(void*), void* context) {
  thread_ = std::thread(body, context);
}

bool PlainThread::joinable() const noexcept {
  return thread_.joinable();
}

void PlainThread::join() {
  thread_.join();
}

#else

void* PlainThread::run(void* self) noexcept {
  const auto* thread = static_cast<const PlainThread*>(self);
  thread->body_(thread->context_);
  return nullptr;
}

void PlainThread::start(void (*body)(void*), void* context) {
  if (joinable_) {
    std::terminate();
  }
  body_ = body;
  context_ = context;
  const int error = create_thread_directly(&thread_, nullptr, &PlainThread::run, this);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  joinable_ = true;
}

bool PlainThread::joinable() const noexcept {
  return joinable_;
}

void PlainThread::join() {
  if (!joinable_) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), "pthread_join");
  }
  const int error = pthread_join(thread_, nullptr);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_join");
  }
  joinable_ = false;
}

#endif

}  // namespace testrun::platform
