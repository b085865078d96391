#include "platform/fatal_events.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <errno.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace testrun::platform {

namespace {

std::atomic<FatalHandler> crash_handler{nullptr};
std::atomic<FatalHandler> exit_handler{nullptr};

// Hands the event to the handler, when there is one; it returns only to leave the event to the
// platform's default action.
void deliver(const std::atomic<FatalHandler>& slot, const FatalEvent& event) {
  // Loaded once, so that a handler removed between the test and the call cannot lead to a call
  // through null.
  if (const FatalHandler handler = slot.load()) {
    handler(event);
  }
}

[[maybe_unused]] void on_process_exit_without_status() {
  deliver(exit_handler, FatalEvent{.kind = FatalKind::exit});
}

[[maybe_unused]] void on_quick_exit() {
  deliver(exit_handler, FatalEvent{.kind = FatalKind::quick_exit});
}

// Writes the decimal or hexadecimal digits of value at the end of out, returning the start.
char* format_unsigned(char* end, std::uint32_t value, unsigned base, int min_digits) {
  char* at = end;
  do {
    const unsigned digit = value % base;
    *--at = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
    value /= base;
    --min_digits;
  } while (value != 0 || min_digits > 0);
  return at;
}

#ifdef _WIN32

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
void(__cdecl* previous_abort_handler)(int) = SIG_DFL;

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  deliver(crash_handler,
          FatalEvent{.kind = FatalKind::system_exception,
                     .code = static_cast<std::uint32_t>(info->ExceptionRecord->ExceptionCode)});
  // Nobody takes it: the system ends the process as it would have without the filter.
  return EXCEPTION_CONTINUE_SEARCH;
}

void __cdecl on_abort_signal(int number) {
  deliver(crash_handler,
          FatalEvent{.kind = FatalKind::signal, .code = static_cast<std::uint32_t>(number)});
  std::signal(SIGABRT, SIG_DFL);
}

std::string_view exception_name(std::uint32_t code) {
  switch (code) {
    case 0xC0000005u:
      return "access violation";
    case 0xC00000FDu:
      return "stack overflow";
    case 0xC000001Du:
      return "illegal instruction";
    case 0xC0000096u:
      return "privileged instruction";
    case 0xC0000094u:
      return "integer divide by zero";
    case 0xC0000095u:
      return "integer overflow";
    case 0xC0000006u:
      return "in-page error";
    case 0x80000002u:
      return "datatype misalignment";
    case 0xC000008Cu:
      return "array bounds exceeded";
    case 0xC000008Eu:
      return "floating-point divide by zero";
    case 0xC0000374u:
      return "heap corruption";
    case 0xC0000409u:
      return "stack buffer overrun";
    default:
      return "unhandled exception";
  }
}

#else

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[std::size(CRASH_SIGNALS)];

// The calling thread's stack, to tell a stack overflow from another bad access.
thread_local std::uintptr_t stack_low = 0;

// Allowance below the lowest stack address for the guard page and the kernel's gap below a
// growing stack; a frame that jumps further is only named a segmentation fault.
constexpr std::uintptr_t STACK_GUARD_WINDOW = 2u << 20;

bool at_stack_guard(const void* address) {
  const auto fault = reinterpret_cast<std::uintptr_t>(address);
  return stack_low != 0 && fault < stack_low + 65536 && fault + STACK_GUARD_WINDOW >= stack_low;
}

void on_crash_signal(int number, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  FatalEvent event{.kind = FatalKind::signal, .code = static_cast<std::uint32_t>(number)};
  if (info != nullptr) {
    event.stack_overflow = number == SIGSEGV && at_stack_guard(info->si_addr);
    event.divide_by_zero = number == SIGFPE && info->si_code == FPE_INTDIV;
  }
  deliver(crash_handler, event);
  // Nobody takes it: the default action ends the process as it would have without the handler,
  // once the signal is unblocked when this returns (a fault also recurs).
  std::signal(number, SIG_DFL);
  errno = saved_errno;
  raise(number);
}

[[maybe_unused]] void on_process_exit(int status, void* /*argument*/) {
  deliver(exit_handler,
          FatalEvent{.kind = FatalKind::exit, .status_known = true, .status = status});
}

// Unmapped when its thread ends; the stack is switched off first, so a late signal cannot land
// on freed memory.
struct AlternateStack {
  void* memory = nullptr;
  std::size_t size = 0;
  AlternateStack() = default;
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (memory == nullptr) {
      return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};

thread_local AlternateStack alternate_stack;

void remember_stack_bounds() {
#ifdef __linux__
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return;
  }
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    stack_low = reinterpret_cast<std::uintptr_t>(address);
  }
  pthread_attr_destroy(&attributes);
#endif
}

#endif

}  // namespace

#ifdef _WIN32

void install_crash_handlers(FatalHandler handler) {
  crash_handler.store(handler);
  previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
  previous_abort_handler = std::signal(SIGABRT, on_abort_signal);
}

void remove_crash_handlers() {
  SetUnhandledExceptionFilter(previous_filter);
  std::signal(SIGABRT, previous_abort_handler == SIG_ERR ? SIG_DFL : previous_abort_handler);
  crash_handler.store(nullptr);
}

void watch_process_exits(FatalHandler handler) {
  static std::atomic<bool> registered{false};
  exit_handler.store(handler);
  if (!registered.exchange(true)) {
    // The C runtime does not tell an exit handler the status.
    std::atexit(on_process_exit_without_status);
  }
}

namespace {

struct ThreadWatch {
  HANDLE thread = nullptr;
  HANDLE wait = nullptr;
  void* context = nullptr;
};

thread_local ThreadWatch* thread_watch = nullptr;

// Runs on a thread of the system's pool once the watched thread has ended without unwatching.
VOID CALLBACK on_thread_ended(PVOID parameter, BOOLEAN /*timed_out*/) {
  const auto* watch = static_cast<const ThreadWatch*>(parameter);
  DWORD exit_code = 0;
  GetExitCodeThread(watch->thread, &exit_code);
  deliver(crash_handler,
          FatalEvent{.kind = FatalKind::thread_ended, .code = exit_code, .thread = watch->context});
}

}  // namespace

void watch_thread(void* context) {
  if (thread_watch != nullptr) {
    return;
  }
  auto* watch = new ThreadWatch{.context = context};
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watch->thread,
                       SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
    delete watch;
    return;
  }
  if (!RegisterWaitForSingleObject(&watch->wait, watch->thread, on_thread_ended, watch, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    CloseHandle(watch->thread);
    delete watch;
    return;
  }
  thread_watch = watch;
}

void unwatch_thread() {
  ThreadWatch* const watch = thread_watch;
  if (watch == nullptr) {
    return;
  }
  thread_watch = nullptr;
  // The thread is alive, so the callback cannot be running.
  UnregisterWaitEx(watch->wait, nullptr);
  CloseHandle(watch->thread);
  delete watch;
}

void remember_case_thread_stack() {}

void prepare_thread_for_crashes() {
  // Room for the exception filter on a thread whose stack has overflowed.
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
}

std::string_view crash_name(const FatalEvent& event, char (&buffer)[80]) noexcept {
  if (event.kind == FatalKind::signal) {
    return event.code == SIGABRT ? "aborted (SIGABRT)" : "signal";
  }
  const bool thread_ended = event.kind == FatalKind::thread_ended;
  char digits[16];
  char* const end = digits + sizeof digits;
  const char* start =
      format_unsigned(end, event.code, thread_ended ? 10 : 16, thread_ended ? 1 : 8);
  std::size_t length = 0;
  const auto append = [&](std::string_view text) {
    for (char c : text) {
      if (length + 1 < sizeof buffer) {
        buffer[length++] = c;
      }
    }
  };
  append(thread_ended ? "its thread ended abruptly (exit code " : exception_name(event.code));
  append(thread_ended ? "" : " (exception 0x");
  append(std::string_view(start, static_cast<std::size_t>(end - start)));
  append(")");
  return std::string_view(buffer, length);
}

void write_in_handler(NativeFile file, std::string_view text) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(file);
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

void pause_in_handler(unsigned milliseconds) noexcept {
  Sleep(milliseconds);
}

std::uint64_t process_id() noexcept {
  return GetCurrentProcessId();
}

void end_process_now(int status) noexcept {
  // Ends every thread at once, without the process-exit notifications of ExitProcess.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  _exit(status);
}

void flush_c_output(bool may_wait) noexcept {
  // The C runtime has no way to try a stream's lock; a stream is only flushed where waiting
  // for its lock is safe.
  if (may_wait) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
}

#else

void install_crash_handlers(FatalHandler handler) {
  crash_handler.store(handler);
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_crash_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(CRASH_SIGNALS[i], &action, &previous_actions[i]);
  }
}

void remove_crash_handlers() {
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    sigaction(CRASH_SIGNALS[i], &previous_actions[i], nullptr);
  }
  crash_handler.store(nullptr);
}

void watch_process_exits(FatalHandler handler) {
  static std::atomic<bool> registered{false};
  exit_handler.store(handler);
  if (registered.exchange(true)) {
    return;
  }
#ifdef __GLIBC__
  // Unlike atexit, on_exit tells the handler the status given to exit().
  on_exit(on_process_exit, nullptr);
#else
  std::atexit(on_process_exit_without_status);
#endif
  std::at_quick_exit(on_quick_exit);
}

void watch_thread(void* /*context*/) {}

void unwatch_thread() {}

void remember_case_thread_stack() {
  if (stack_low == 0) {
    remember_stack_bounds();
  }
}

void prepare_thread_for_crashes() {
  if (alternate_stack.memory != nullptr) {
    return;
  }
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    return;
  }
  const std::size_t size = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) {
    return;  // the thread then reports any crash but a stack overflow
  }
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, size);
    return;
  }
  alternate_stack.memory = memory;
  alternate_stack.size = size;
}

std::string_view crash_name(const FatalEvent& event, char (&buffer)[80]) noexcept {
  if (event.kind != FatalKind::signal) {
    return "crash";
  }
  switch (event.code) {
    case SIGSEGV:
      return event.stack_overflow ? "stack overflow (SIGSEGV)" : "segmentation fault (SIGSEGV)";
    case SIGBUS:
      return "bus error (SIGBUS)";
    case SIGFPE:
      return event.divide_by_zero ? "integer divide by zero (SIGFPE)" : "arithmetic error (SIGFPE)";
    case SIGILL:
      return "illegal instruction (SIGILL)";
    case SIGABRT:
      return "aborted (SIGABRT)";
    default:
      break;
  }
  constexpr std::string_view prefix = "signal ";
  char* const end = buffer + sizeof buffer;
  char* start = format_unsigned(end, event.code, 10, 1);
  start -= prefix.size();
  std::copy(prefix.begin(), prefix.end(), start);
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

void write_in_handler(NativeFile file, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(static_cast<int>(file), text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void pause_in_handler(unsigned milliseconds) noexcept {
  timespec pause{.tv_sec = static_cast<time_t>(milliseconds / 1000),
                 .tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void end_process_now(int status) noexcept {
  _exit(status);
}

std::uint64_t process_id() noexcept {
  return static_cast<std::uint64_t>(getpid());
}

void flush_c_output(bool may_wait) noexcept {
  for (std::FILE* stream : {stdout, stderr}) {
    if (may_wait) {
      std::fflush(stream);
    } else if (ftrylockfile(stream) == 0) {
      std::fflush(stream);  // the lock is the calling thread's now, and it nests
      funlockfile(stream);
    }
  }
}

#endif

}  // namespace testrun::platform
