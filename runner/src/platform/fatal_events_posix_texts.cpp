// The names of the signals the runner handles, as its reports say them.
#include <algorithm>
#include <csignal>
#include <cstdint>

#include "platform/fatal_event_delivery.hpp"
#include "platform/fatal_events.hpp"
#include "platform/posix_signal_parts.hpp"

namespace testrun::platform {

namespace {

// Each signal the runner handles, by name and by what it did.
struct SignalText {
  int number;
  // The short form, given by signal_name and interrupt_name; crash_name gives the longer text
  // below.
  std::string_view name;
  std::string_view what;
};
constexpr SignalText SIGNAL_TEXTS[] = {
    {SIGSEGV, "SIGSEGV", "segmentation fault (SIGSEGV)"},
    {SIGBUS, "SIGBUS", "bus error (SIGBUS)"},
    {SIGFPE, "SIGFPE", "arithmetic error (SIGFPE)"},
    {SIGILL, "SIGILL", "illegal instruction (SIGILL)"},
    {SIGABRT, "SIGABRT", "aborted (SIGABRT)"},
    {SIGTERM, "SIGTERM", "terminated (SIGTERM)"},
    {SIGINT, "SIGINT", "interrupted (SIGINT)"},
    {SIGHUP, "SIGHUP", "hangup (SIGHUP)"},
    {SIGQUIT, "SIGQUIT", "quit (SIGQUIT)"},
    {SIGTRAP, "SIGTRAP", "trace or breakpoint trap (SIGTRAP)"},
    {SIGSYS, "SIGSYS", "bad system call (SIGSYS)"},
    {SIGXCPU, "SIGXCPU", "CPU time limit exceeded (SIGXCPU)"},
    {SIGXFSZ, "SIGXFSZ", "file size limit exceeded (SIGXFSZ)"},
    {SIGALRM, "SIGALRM", "alarm clock (SIGALRM)"},
    {SIGUSR1, "SIGUSR1", "user signal 1 (SIGUSR1)"},
    {SIGUSR2, "SIGUSR2", "user signal 2 (SIGUSR2)"},
    {SIGVTALRM, "SIGVTALRM", "virtual timer expired (SIGVTALRM)"},
    {SIGPROF, "SIGPROF", "profiling timer expired (SIGPROF)"},
    {SIGIO, "SIGIO", "I/O possible (SIGIO)"},
    {SIGPWR, "SIGPWR", "power failure (SIGPWR)"},
};

// A plain search of the table, which takes no lock and allocates nothing. The pointer leads into
// static storage, so it stays valid; a number not listed gives nullptr, and each caller has its
// own words for that.
const SignalText* signal_text(std::uint32_t number) noexcept {
  for (const SignalText& text : SIGNAL_TEXTS) {
    if (static_cast<std::uint32_t>(text.number) == number) {
      return &text;
    }
  }
  return nullptr;
}

}  // namespace

// A negative number becomes a large unsigned one in the cast, matches no entry and gives "a
// signal".
std::string_view signal_name(int number) noexcept {
  const SignalText* const text = signal_text(static_cast<std::uint32_t>(number));
  return text != nullptr ? text->name : "a signal";
}

std::string_view interrupt_name(std::uint32_t code) noexcept {
  const SignalText* const text = signal_text(code);
  return text != nullptr ? text->name : "interrupt";
}

// The buffer is written only for a signal missing from the table; the view then points into it, so
// the caller must keep the buffer as long as the view.
std::string_view crash_name(const FatalEvent& event, char (&buffer)[80]) noexcept {
  if (event.kind == FatalKind::sanitizer_report) {
    return SANITIZER_REPORT_NAME;
  }
  if (event.kind != FatalKind::signal) {
    return "crash";
  }
  // The two special cases come before the table, whose entries for SIGSEGV and SIGFPE would
  // otherwise answer with the general text.
  if (event.code == SIGSEGV && event.stack_overflow) {
    return "stack overflow (SIGSEGV)";
  }
  if (event.code == SIGFPE && event.divide_by_zero) {
    return "integer divide by zero (SIGFPE)";
  }
  if (const SignalText* const text = signal_text(event.code)) {
    return text->what;
  }
  constexpr std::string_view prefix = "signal ";
  char* const end = buffer + sizeof buffer;
  // The text is built backwards from the end of the buffer: for code 64 the digits take the last 2
  // bytes, the prefix the 7 before them, and the view is the 9 characters "signal 64".
  char* start = format_unsigned(end, event.code, 10, 1);
  start -= prefix.size();
  std::copy(prefix.begin(), prefix.end(), start);
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

}  // namespace testrun::platform
