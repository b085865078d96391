// Room on each thread for the handler of a crash of its own stack: an alternate signal stack,
// and the stack's bounds, to tell a stack overflow from another bad access.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/fatal_events.hpp"
#include "platform/posix_signal_parts.hpp"

namespace testrun::platform {

namespace {

// The lowest address of the calling thread's stack; 0 while not known.
thread_local std::uintptr_t stack_low = 0;

// Allowance below the lowest stack address for the guard page and the kernel's gap below a
// growing stack; a frame that jumps further is only named a segmentation fault.
constexpr std::uintptr_t STACK_GUARD_WINDOW = 2u << 20;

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

}  // namespace

bool at_stack_guard(const void* address) noexcept {
  const auto fault = reinterpret_cast<std::uintptr_t>(address);
  return stack_low != 0 && fault < stack_low + 65536 && fault + STACK_GUARD_WINDOW >= stack_low;
}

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

}  // namespace testrun::platform
