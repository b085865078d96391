// The fatal events on Windows: unhandled exceptions through the process's exception filter,
// SIGABRT, a stack guarantee for the filter and a watch on threads that end abruptly; the exit
// watch; what a handler may still do.
#include "platform/windows_api.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/fatal_event_delivery.hpp"
#include "platform/fatal_events.hpp"

namespace testrun::platform {

namespace {

using SignalHandler = void(__cdecl*)(int);

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
SignalHandler previous_abort_handler = SIG_DFL;

bool is_function(SignalHandler handler) {
  return handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR;
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  deliver_crash(
      FatalEvent{.kind = FatalKind::system_exception,
                 .code = static_cast<std::uint32_t>(info->ExceptionRecord->ExceptionCode)});
  // Nobody takes it: the filter that was there before decides, or without one the system ends
  // the process as it would have without this filter.
  return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void __cdecl on_abort_signal(int number) {
  deliver_crash(FatalEvent{.kind = FatalKind::signal, .code = static_cast<std::uint32_t>(number)});
  // Nobody takes it: the handler that was there before gets it, as it would have without this
  // one (the C runtime has put the default action back for the call).
  std::signal(SIGABRT, is_function(previous_abort_handler) ? previous_abort_handler : SIG_DFL);
  if (is_function(previous_abort_handler)) {
    previous_abort_handler(number);
  }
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

// The status of a process that Ctrl-C ended (STATUS_CONTROL_C_EXIT).
constexpr UINT CONTROL_C_EXIT_STATUS = 0xC000013Au;

bool is_interrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT;
}

// Runs on a thread the system starts for the event. Once the run has recorded it, this thread
// waits for the process to end: returning would end a closing console's process at once.
BOOL WINAPI on_console_event(DWORD event) {
  if (!is_interrupt(event)) {
    return FALSE;
  }
  if (!deliver_interrupt(FatalEvent{.kind = FatalKind::interrupt, .code = event})) {
    return FALSE;  // the system's own handling, as without this handler
  }
  for (;;) {
    Sleep(INFINITE);
  }
}

bool console_handler_installed = false;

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
  deliver_crash(
      FatalEvent{.kind = FatalKind::thread_ended, .code = exit_code, .thread = watch->context});
}

}  // namespace

void install_crash_handlers(FatalHandler handler) {
  set_crash_handler(handler);
  // The runner's own, still in place from a run before, is not what was there before: the one
  // recorded then stays.
  const LPTOP_LEVEL_EXCEPTION_FILTER filter_before =
      SetUnhandledExceptionFilter(on_unhandled_exception);
  if (filter_before != on_unhandled_exception) {
    previous_filter = filter_before;
  }
  const SignalHandler abort_before = std::signal(SIGABRT, on_abort_signal);
  if (abort_before != on_abort_signal) {
    previous_abort_handler = abort_before == SIG_ERR ? SIG_DFL : abort_before;
  }
}

std::string_view put_back_signal_actions() noexcept {
  return {};
}

void install_interrupt_handlers(FatalHandler handler) {
  set_interrupt_handler(handler);
  console_handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void remove_interrupt_handlers() {
  if (console_handler_installed) {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    console_handler_installed = false;
  }
  set_interrupt_handler(nullptr);
}

std::string_view interrupt_name(std::uint32_t code) noexcept {
  switch (code) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "console closed";
    default:
      return "interrupt";
  }
}

void end_as_interrupted(std::uint32_t /*code*/) noexcept {
  TerminateProcess(GetCurrentProcess(), CONTROL_C_EXIT_STATUS);
  ExitProcess(CONTROL_C_EXIT_STATUS);
}

void watch_process_exits(FatalHandler handler) {
  static std::atomic<bool> registered{false};
  set_exit_handler(handler);
  if (!registered.exchange(true)) {
    // The C runtime does not tell an exit handler the status.
    std::atexit(on_exit_without_status);
  }
}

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

// Windows tells a stack overflow by its exception.
void remember_case_thread_stack() {}

void prepare_thread_for_crashes() {
  // Room for the exception filter on a thread whose stack has overflowed.
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
}

std::string_view crash_name(const FatalEvent& event, char (&buffer)[80]) noexcept {
  if (event.kind == FatalKind::sanitizer_report) {
    return SANITIZER_REPORT_NAME;
  }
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

NativeFile duplicate_for_last_lines(NativeFile file) noexcept {
  static HANDLE kept = nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(file), GetCurrentProcess(),
                       &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return file;
  }
  if (kept != nullptr) {
    CloseHandle(kept);
  }
  kept = copy;
  return reinterpret_cast<NativeFile>(kept);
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

void treat_abort_as_crash() noexcept {
  // The status of a fail-fast ending, which the newer C runtime's abort() gives.
  std::signal(SIGABRT, [](int) { TerminateProcess(GetCurrentProcess(), 0xC0000409); });
}

std::uint64_t process_id() noexcept {
  return GetCurrentProcessId();
}

void end_process_now(int status) noexcept {
  // Ends every thread at once, without the process-exit notifications of ExitProcess.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

void flush_c_output(bool may_wait) noexcept {
  // The C runtime has no way to try a stream's lock; a stream is only flushed where waiting
  // for its lock is safe.
  if (may_wait) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
}

}  // namespace testrun::platform

// _exit (and _Exit, which the C runtime's header makes a call of _exit) ends the process without
// the exit handlers, so a case that calls it would end the run silently, its status taken for
// the run's. The runner defines it so that such an ending reaches the exit watch, with its
// status, as exit() does; then, or when nothing takes it, the process ends as it would have.
namespace {

thread_local bool exit_delivered = false;

}  // namespace

extern "C" void __cdecl _exit(int status) {
  if (!exit_delivered) {
    exit_delivered = true;
    testrun::platform::deliver_exit(testrun::platform::FatalEvent{
        .kind = testrun::platform::FatalKind::exit, .status_known = true, .status = status});
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}
