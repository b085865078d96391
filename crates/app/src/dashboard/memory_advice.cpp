#include "dashboard/memory_advice.hpp"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace dashboard::platform {

void prefer_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef __linux__
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  constexpr std::size_t SMALLEST = std::size_t{4} << 20;
  if (data == nullptr || bytes < SMALLEST) {
    return;
  }
  // Only whole huge pages inside the buffer: the advice applies to whole pages, and the bytes
  // around the buffer belong to someone else.
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE - 1);
  if (first >= last) {
    return;
  }
  // A refusal (no huge pages configured, an older kernel) leaves the ordinary pages.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace dashboard::platform
