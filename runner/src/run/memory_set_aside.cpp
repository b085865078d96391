/*
 * Holds one block behind an atomic pointer, allocated and released at most once.
 */
#include "run/memory_set_aside.hpp"

#include <atomic>
#include <new>

namespace testrun {

namespace {

std::atomic<void*> set_aside{nullptr};
std::atomic<bool> ever_set_aside{false};

}  // namespace

void set_memory_aside() noexcept {
  if (ever_set_aside.exchange(true)) {
    return;
  }
  set_aside.store(::operator new(MEMORY_SET_ASIDE, std::nothrow));
}

bool give_back_memory_set_aside() noexcept {
  // Swapping in null makes one caller the owner, so two threads cannot both free it.
  void* const memory = set_aside.exchange(nullptr);
  if (memory == nullptr) {
    return false;
  }
  ::operator delete(memory);
  return true;
}

}  // namespace testrun
