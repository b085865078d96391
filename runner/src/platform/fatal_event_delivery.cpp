/*
 * Keeps one process-wide slot each for crashes, exits and interrupts, atomic because a signal
 * handler or another thread may read it during a replacement; an event that finds its slot empty
 * goes nowhere.
 */
#include <atomic>

#include "platform/fatal_event_delivery.hpp"

namespace testrun::platform {

namespace {

std::atomic<FatalHandler> crash_handler{nullptr};
std::atomic<FatalHandler> exit_handler{nullptr};
std::atomic<FatalHandler> interrupt_handler{nullptr};

void deliver(const std::atomic<FatalHandler>& case_index, const FatalEvent& event) {
  // One load serves both the test and the call, so a slot cleared in between cannot lead to a null
  // call.
  if (const FatalHandler handler = case_index.load()) {
    handler(event);
  }
}

}  // namespace

void set_crash_handler(FatalHandler handler) noexcept {
  crash_handler.store(handler);
}

void set_exit_handler(FatalHandler handler) noexcept {
  exit_handler.store(handler);
}

void set_interrupt_handler(FatalHandler handler) noexcept {
  interrupt_handler.store(handler);
}

bool deliver_interrupt(const FatalEvent& event) {
  const FatalHandler handler = interrupt_handler.load();
  if (handler == nullptr) {
    // The POSIX signal handlers then end the process by the signal itself.
    return false;
  }
  handler(event);
  return true;
}

void deliver_crash(const FatalEvent& event) {
  deliver(crash_handler, event);
}

void deliver_exit(const FatalEvent& event) {
  deliver(exit_handler, event);
}

void on_exit_without_status() {
  deliver_exit(FatalEvent{.kind = FatalKind::exit});
}

void on_quick_exit() {
  deliver_exit(FatalEvent{.kind = FatalKind::quick_exit});
}

char* format_unsigned(char* end, std::uint32_t value, unsigned base, int min_digits) noexcept {
  char* at = end;
  // The test follows the write, so 0 still gives "0"; 0xC5 in base 16 with min_digits 8 writes 5,
  // C, then six zeros leftwards: "000000C5".
  do {
    const unsigned digit = value % base;
    *--at = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
    value /= base;
    --min_digits;
  } while (value != 0 || min_digits > 0);
  return at;
}

}  // namespace testrun::platform
