// What the POSIX and the Windows fatal events share: the handlers installed, the hand-over of an
// event to them, the exit watch where the platform tells no status, and digits formatted
// without allocating.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fatal_event.hpp"

namespace testrun::platform {

void set_crash_handler(FatalHandler handler) noexcept;
void set_exit_handler(FatalHandler handler) noexcept;
void set_interrupt_handler(FatalHandler handler) noexcept;

// Hands the event to the handler, when there is one; returns only when it leaves the event to
// what would have happened without it.
void deliver_crash(const FatalEvent& event);
void deliver_exit(const FatalEvent& event);
// Returns false when no handler is installed.
bool deliver_interrupt(const FatalEvent& event);

// For atexit and at_quick_exit, which tell no status.
void on_exit_without_status();
void on_quick_exit();

// What a crash is named when a sanitizer's runtime reported it, on every platform.
inline constexpr std::string_view SANITIZER_REPORT_NAME = "stopped by a sanitizer's report";

// Writes the digits of value in the base (10 or 16, upper-case), at least min_digits of them,
// so that they end just before end; returns where they start.
char* format_unsigned(char* end, std::uint32_t value, unsigned base, int min_digits) noexcept;

}  // namespace testrun::platform
