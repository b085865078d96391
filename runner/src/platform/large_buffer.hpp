// Memory for large buffers that are written whole as soon as they are allocated. Fresh memory
// costs a page fault per 4 KiB page on first touch, which adds up to milliseconds for a few
// megabytes; on Linux such a buffer is asked for huge pages instead, mapped in one call. The
// platform branches live in memory.cpp.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace testrun::platform {

// At least `bytes` of memory aligned for any ordinary type; throws std::bad_alloc. Give the
// same size back to free_large_buffer.
void* allocate_large_buffer(std::size_t bytes);
void free_large_buffer(void* data, std::size_t bytes) noexcept;

// An allocator for containers that grow once to a known size (reserve, then fill).
template <typename T>
struct LargeBufferAllocator {
  using value_type = T;

  LargeBufferAllocator() = default;
  template <typename Other>
  explicit LargeBufferAllocator(const LargeBufferAllocator<Other>& /*other*/) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    return static_cast<T*>(allocate_large_buffer(count * sizeof(T)));
  }
  void deallocate(T* data, std::size_t count) noexcept {
    free_large_buffer(data, count * sizeof(T));
  }

  friend bool operator==(const LargeBufferAllocator& /*left*/,
                         const LargeBufferAllocator& /*right*/) noexcept {
    return true;
  }
};

}  // namespace testrun::platform
