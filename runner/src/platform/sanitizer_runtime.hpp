// A sanitizer's runtime in the process (AddressSanitizer, ThreadSanitizer, MemorySanitizer,
// UndefinedBehaviorSanitizer...), seen when the program runs, not when the runner was built: a
// runner built without one serves programs built with one. The runtime intercepts the C library
// calls the runner would replace, and writes a report of each error it finds.
#pragma once

#include "platform/fatal_event.hpp"
#include "platform/native_file.hpp"

namespace testrun::platform {

// Whether a sanitizer's runtime is linked into the process or loaded with it. Async-signal-safe:
// a few addresses compared.
bool sanitizer_runtime_present() noexcept;

// Sends the runtime's reports to the file (the runner's copy of standard error while the capture
// holds descriptor 2): a report usually ends the process at once, which would leave it unread
// in the capture pipe. Nothing without a runtime. (g++ links UndefinedBehaviorSanitizer as a
// runtime of its own, which sets up its report file only at its first report; its reports still
// go to the pipe.)
void send_sanitizer_reports_to(NativeFile file) noexcept;

// Hands a sanitizer_report event to handler on the thread whose error the runtime has just
// reported, before the runtime ends the process; the handler may end the process itself. For
// the rest of the process, a later call replacing the handler. Nothing without a runtime.
void watch_sanitizer_reports(FatalHandler handler) noexcept;

}  // namespace testrun::platform
