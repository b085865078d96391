#include <exception>
#include <string>
#include <system_error>

#include "platform/plain_thread.hpp"
#include "platform/platform.hpp"
#include "platform/started_threads.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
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
