#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/large_buffer.hpp"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace testrun::platform {

namespace {

#ifdef __linux__
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// Below this a buffer takes ordinary memory: rounding it up to a huge page would waste more
// than the faults it saves.
constexpr std::size_t SMALLEST_ON_HUGE_PAGES = std::size_t{1} << 20;
#endif

}  // namespace

void* allocate_large_buffer(std::size_t bytes) {
#ifdef __linux__
  if (bytes >= SMALLEST_ON_HUGE_PAGES) {
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (rounded < bytes) {
      throw std::bad_alloc();
    }
    void* data = std::aligned_alloc(HUGE_PAGE, rounded);
    if (data == nullptr) {
      throw std::bad_alloc();
    }
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older headers lack the name
#endif
    // Advice only: where huge pages are off or the kernel is older, the buffer keeps ordinary
    // pages, mapped in one call or, failing that, one fault at a time as before.
    madvise(data, rounded, MADV_HUGEPAGE);
    madvise(data, rounded, MADV_POPULATE_WRITE);
    return data;
  }
#endif
  return ::operator new(bytes);
}

void free_large_buffer(void* data, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef __linux__
  if (bytes >= SMALLEST_ON_HUGE_PAGES) {
    std::free(data);
    return;
  }
#endif
  ::operator delete(data);
}

}  // namespace testrun::platform
