// The pause a thread makes in each turn of a loop that watches for another thread.
#pragma once

namespace testrun::platform {

// Tells the processor that this is a wait loop, which lets the other hardware thread of the
// core run and saves power.
inline void relax_in_wait_loop() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace testrun::platform
