/*
 * Finds a sanitizer's runtime by whether weak symbols have an address, and calls its hooks only
 * where they do. The runtime's death callback takes no argument, so the handler waits in an atomic
 * that the callback reads. On Windows no runtime is looked for.
 */
#include "platform/sanitizer_runtime.hpp"

#include <atomic>

#ifndef _WIN32
// Weak: null unless a sanitizer's runtime defines them. Every runtime built on the sanitizers'
// common library defines the first; the others tell the runtimes that intercept calls.
extern "C" {
void __sanitizer_set_report_fd(void* file) __attribute__((weak));
void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
void __asan_init() __attribute__((weak));
void __tsan_init() __attribute__((weak));
void __msan_init() __attribute__((weak));
void __hwasan_init() __attribute__((weak));
}
#endif

namespace testrun::platform {

namespace {

std::atomic<FatalHandler> report_handler{nullptr};

[[maybe_unused]] void on_sanitizer_death() {
  // Loaded once, so that the handler tested is the one called even if another thread replaces it
  // meanwhile.
  if (const FatalHandler handler = report_handler.load()) {
    handler(FatalEvent{.kind = FatalKind::sanitizer_report});
  }
}

}  // namespace

#ifdef _WIN32

bool sanitizer_runtime_present() noexcept {
  return false;
}

void send_sanitizer_reports_to(NativeFile /*file*/) noexcept {}

void watch_sanitizer_reports(FatalHandler handler) noexcept {
  report_handler.store(handler);
}

#else

bool sanitizer_runtime_present() noexcept {
  return &__sanitizer_set_report_fd != nullptr || &__asan_init != nullptr ||
         &__tsan_init != nullptr || &__msan_init != nullptr || &__hwasan_init != nullptr;
}

void send_sanitizer_reports_to(NativeFile file) noexcept {
  if (&__sanitizer_set_report_fd != nullptr) {
    // The descriptor's number itself travels as the pointer's value: 2 goes as address 2, which is
    // not to be dereferenced.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(file));
  }
}

void watch_sanitizer_reports(FatalHandler handler) noexcept {
  // Stored before the callback is registered, so that a death right after registration already
  // finds the handler.
  report_handler.store(handler);
  if (&__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(on_sanitizer_death);
  }
}

#endif

}  // namespace testrun::platform
