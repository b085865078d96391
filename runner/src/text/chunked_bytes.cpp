#include "text/chunked_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace testrun {

namespace {

// A new chunk holds about as much as all the chunks before it, so that a few chunks hold a
// short output and a long one grows without copying; from a mebibyte on, chunks stay that
// size, so that the room left unused at the end is small beside what is held. One write larger
// than that gets a chunk of its own size.
constexpr std::size_t SMALLEST_CHUNK = 256;
constexpr std::size_t LARGEST_GROWN_CHUNK = std::size_t{1} << 20;

}  // namespace

void ChunkedBytes::release() noexcept {
  while (head_ != nullptr) {
    Chunk* const next = head_->next;
    head_->~Chunk();
    ::operator delete(static_cast<void*>(head_));
    head_ = next;
  }
  tail_ = nullptr;
  size_ = 0;
}

void ChunkedBytes::add_chunk(std::size_t wanted) {
  const std::size_t grown = std::clamp(size_, SMALLEST_CHUNK, LARGEST_GROWN_CHUNK);
  const std::size_t capacity = std::max(grown, wanted);
  Chunk* const chunk = new (::operator new(sizeof(Chunk) + capacity)) Chunk{};
  chunk->capacity = capacity;
  (tail_ != nullptr ? tail_->next : head_) = chunk;
  tail_ = chunk;
}

void ChunkedBytes::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (tail_ == nullptr || tail_->size == tail_->capacity) {
      add_chunk(bytes.size());
    }
    const std::size_t taken = std::min(bytes.size(), tail_->capacity - tail_->size);
    std::memcpy(tail_->bytes() + tail_->size, bytes.data(), taken);
    tail_->size += taken;
    size_ += taken;
    bytes.remove_prefix(taken);
  }
}

void ChunkedBytes::append(ChunkedBytes&& other) noexcept {
  if (other.head_ == nullptr || &other == this) {
    return;
  }
  (tail_ != nullptr ? tail_->next : head_) = std::exchange(other.head_, nullptr);
  tail_ = std::exchange(other.tail_, nullptr);
  size_ += std::exchange(other.size_, 0);
}

ChunkedBytes::ChunkedBytes(const ChunkedBytes& other) {
  if (other.size_ > 0) {
    add_chunk(other.size_);
    other.for_each_chunk([this](std::string_view bytes) { append(bytes); });
  }
}

ChunkedBytes& ChunkedBytes::operator=(const ChunkedBytes& other) {
  if (this != &other) {
    *this = ChunkedBytes(other);
  }
  return *this;
}

std::string ChunkedBytes::joined() const {
  std::string text;
  text.reserve(size_);
  for_each_chunk([&](std::string_view bytes) { text += bytes; });
  return text;
}

}  // namespace testrun
